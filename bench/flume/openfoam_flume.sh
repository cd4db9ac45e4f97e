#!/bin/bash
# Writes the flume of kobru_flume as an OpenFOAM (v1912, Debian package
# "openfoam") simpleFoam case, for a side-by-side comparison: 20 m x 2 m,
# 0.5 m deep, rigid lid (symmetry plane), 0.5 m3/s (0.5 m/s uniform at the
# inlet), bed and side walls rough (ks = 0.01 m, nutkRoughWallFunction),
# standard k-epsilon, GAMG for p, SIMPLEC, stop at residualControl 1e-3.
#
#   bench/flume/openfoam_flume.sh DIR [NX NY NZ] [PROCS]
#
# then, in DIR:  ./Allrun       (blockMesh, decomposePar when PROCS > 1,
#                                simpleFoam, log in log.simpleFoam)
set -euo pipefail
dir=${1:?usage: openfoam_flume.sh DIR [NX NY NZ] [PROCS]}
nx=${2:-200}; ny=${3:-40}; nz=${4:-10}; procs=${5:-1}
mkdir -p "$dir/0" "$dir/constant" "$dir/system"
cd "$dir"

header() {  # class object
    cat <<H
FoamFile
{
    version 2.0; format ascii; class $1; object $2;
}
H
}

# Inflow k and epsilon as the flume's own start values (2.5e-3 u^2 and
# 0.8 k sqrt(k / area)).
kin=0.000625; epsin=1.25e-05

{ header dictionary blockMeshDict; cat <<H
scale 1;
vertices ( (0 0 0) (20 0 0) (20 2 0) (0 2 0) (0 0 0.5) (20 0 0.5) (20 2 0.5) (0 2 0.5) );
blocks ( hex (0 1 2 3 4 5 6 7) ($nx $ny $nz) simpleGrading (1 1 1) );
boundary
(
    inlet  { type patch; faces ( (0 4 7 3) ); }
    outlet { type patch; faces ( (1 2 6 5) ); }
    bed    { type wall;  faces ( (0 3 2 1) ); }
    sides  { type wall;  faces ( (0 1 5 4) (3 7 6 2) ); }
    lid    { type symmetryPlane; faces ( (4 5 6 7) ); }
);
H
} > system/blockMeshDict

{ header volVectorField U; cat <<H
dimensions [0 1 -1 0 0 0 0];
internalField uniform (0 0 0);
boundaryField
{
    inlet  { type fixedValue; value uniform (0.5 0 0); }
    outlet { type zeroGradient; }
    bed    { type noSlip; }
    sides  { type noSlip; }
    lid    { type symmetryPlane; }
}
H
} > 0/U

{ header volScalarField p; cat <<H
dimensions [0 2 -2 0 0 0 0];
internalField uniform 0;
boundaryField
{
    inlet  { type zeroGradient; }
    outlet { type fixedValue; value uniform 0; }
    bed    { type zeroGradient; }
    sides  { type zeroGradient; }
    lid    { type symmetryPlane; }
}
H
} > 0/p

{ header volScalarField k; cat <<H
dimensions [0 2 -2 0 0 0 0];
internalField uniform $kin;
boundaryField
{
    inlet  { type fixedValue; value uniform $kin; }
    outlet { type zeroGradient; }
    bed    { type kqRWallFunction; value uniform $kin; }
    sides  { type kqRWallFunction; value uniform $kin; }
    lid    { type symmetryPlane; }
}
H
} > 0/k

{ header volScalarField epsilon; cat <<H
dimensions [0 2 -3 0 0 0 0];
internalField uniform $epsin;
boundaryField
{
    inlet  { type fixedValue; value uniform $epsin; }
    outlet { type zeroGradient; }
    bed    { type epsilonWallFunction; value uniform $epsin; }
    sides  { type epsilonWallFunction; value uniform $epsin; }
    lid    { type symmetryPlane; }
}
H
} > 0/epsilon

{ header volScalarField nut; cat <<H
dimensions [0 2 -1 0 0 0 0];
internalField uniform 0;
boundaryField
{
    inlet  { type calculated; value uniform 0; }
    outlet { type calculated; value uniform 0; }
    bed    { type nutkRoughWallFunction; Ks uniform 0.01; Cs uniform 0.5; value uniform 0; }
    sides  { type nutkRoughWallFunction; Ks uniform 0.01; Cs uniform 0.5; value uniform 0; }
    lid    { type symmetryPlane; }
}
H
} > 0/nut

{ header dictionary transportProperties; echo "transportModel Newtonian; nu 1e-06;"; } > constant/transportProperties
{ header dictionary turbulenceProperties; echo "simulationType RAS; RAS { RASModel kEpsilon; turbulence on; printCoeffs off; }"; } > constant/turbulenceProperties

{ header dictionary controlDict; cat <<H
application simpleFoam;
startFrom startTime; startTime 0; stopAt endTime; endTime 2000; deltaT 1;
writeControl timeStep; writeInterval 2000; purgeWrite 1; writeFormat binary;
runTimeModifiable false;
H
} > system/controlDict

{ header dictionary fvSchemes; cat <<H
ddtSchemes { default steadyState; }
gradSchemes { default Gauss linear; }
divSchemes
{
    default none;
    div(phi,U) bounded Gauss linearUpwind grad(U);
    div(phi,k) bounded Gauss upwind;
    div(phi,epsilon) bounded Gauss upwind;
    div((nuEff*dev2(T(grad(U))))) Gauss linear;
}
laplacianSchemes { default Gauss linear corrected; }
interpolationSchemes { default linear; }
snGradSchemes { default corrected; }
wallDist { method meshWave; }
H
} > system/fvSchemes

{ header dictionary fvSolution; cat <<H
solvers
{
    p { solver GAMG; tolerance 1e-06; relTol 0.1; smoother GaussSeidel; }
    "(U|k|epsilon)" { solver smoothSolver; smoother symGaussSeidel; tolerance 1e-05; relTol 0.1; }
}
SIMPLE
{
    nNonOrthogonalCorrectors 0;
    consistent yes;
    residualControl { p 1e-3; U 1e-3; "(k|epsilon)" 1e-3; }
}
relaxationFactors { equations { U 0.9; ".*" 0.9; } }
H
} > system/fvSolution

{ header dictionary decomposeParDict; cat <<H
numberOfSubdomains $procs;
method simple;
simpleCoeffs { n ($procs 1 1); delta 0.001; }
H
} > system/decomposeParDict

cat > Allrun <<H
#!/bin/bash
# blockMesh, then simpleFoam on $procs processes; the log is log.simpleFoam.
# The Debian package finds its etc files through WM_PROJECT_DIR.
set -e
cd "\$(dirname "\$0")"
export WM_PROJECT_DIR=\${WM_PROJECT_DIR:-/usr/share/openfoam}
blockMesh > log.blockMesh 2>&1
if [ $procs -gt 1 ]; then
    decomposePar -force > log.decomposePar 2>&1
    # Open MPI refuses root unless asked (containers often run as root).
    asRoot=""; [ "\$(id -u)" = 0 ] && asRoot=--allow-run-as-root
    mpirun \$asRoot --oversubscribe -np $procs simpleFoam -parallel > log.simpleFoam 2>&1
else
    simpleFoam > log.simpleFoam 2>&1
fi
grep -E "^Time = |SIMPLE solution converged|ExecutionTime" log.simpleFoam | tail -3
H
chmod +x Allrun
echo "OpenFOAM flume case written to $dir ($nx x $ny x $nz cells, $procs processes)"
