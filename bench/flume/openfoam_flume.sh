#!/bin/bash
# Writes the flume of kobru_flume as an OpenFOAM (v1912, Debian package
# "openfoam") simpleFoam case, set up as an OpenFOAM user would for a fast
# steady run, so that the comparison with KOBRU is a fair one:
#
# - the same flume: L x B x H (default 20 m x 2 m x 0.5 m), rigid lid
#   (symmetry plane), mean velocity U through the inlet (default 0.5 m/s),
#   bed and side walls rough (ks, nutkRoughWallFunction), standard k-epsilon;
#   inflow k and epsilon as KOBRU gives its inflow (0.0025 U^2 and
#   0.8 k sqrt(k / area));
# - the standard numerics of a steady k-epsilon case: SIMPLE, linearUpwind U,
#   limitedLinear k and epsilon, GAMG for p, relaxation p 0.3, U, k and
#   epsilon 0.7, residualControl 1e-3 on every field;
# - the same kind of start as KOBRU's G 18: the whole field at the mean
#   velocity, k and epsilon uniform at the values given (--start K EPS;
#   default: the inflow values);
# - nothing written until the converged end (the fields once, binary);
# - one MPI rank per core, pinned (--cores), with glibc's malloc kept from
#   returning memory to the system between iterations (GLIBC_TUNABLES passed
#   to the ranks; without it 4 ranks run 2.6 to 2.9 times slower).
#
#   bench/flume/openfoam_flume.sh DIR [NX NY NZ] [PROCS] [--flume L B H] [--ks KS]
#       [--velocity U] [--start K EPS] [--cores LIST] [--iters N]
#
# then, in DIR:  ./Allmesh   (blockMesh, decomposePar when PROCS > 1)
#                ./Allrun    (simpleFoam; log in log.simpleFoam; runs Allmesh
#                             first when the mesh is missing)
#
# The log ends with the section figures kobru_flume prints (function objects
# evaluated once, at the final write): the mean and largest x velocity and the
# area-mean k of the cell column just upstream of x = L/2, and the drop of the
# area-mean pressure (kinematic, times 1000 for Pa) from the column just
# upstream of L/4 to the one just upstream of 3L/4.
set -euo pipefail
usage() {
    echo "usage: openfoam_flume.sh DIR [NX NY NZ] [PROCS] [--flume L B H] [--ks KS] [--velocity U]" \
         "[--start K EPS] [--cores LIST] [--iters N]" >&2
    exit 64
}
[ $# -ge 1 ] || usage
dir=$1; shift
pos=()
len=20; wid=2; dep=0.5; ks=0.01; vel=0.5; k0=""; eps0=""; cores=""; iters=5000
while [ $# -gt 0 ]; do
    case $1 in
        --flume) [ $# -ge 4 ] || usage; len=$2; wid=$3; dep=$4; shift 4 ;;
        --ks) [ $# -ge 2 ] || usage; ks=$2; shift 2 ;;
        --velocity) [ $# -ge 2 ] || usage; vel=$2; shift 2 ;;
        --start) [ $# -ge 3 ] || usage; k0=$2; eps0=$3; shift 3 ;;
        --cores) [ $# -ge 2 ] || usage; cores=$2; shift 2 ;;
        --iters) [ $# -ge 2 ] || usage; iters=$2; shift 2 ;;
        -*) usage ;;
        *) pos+=("$1"); shift ;;
    esac
done
nx=${pos[0]:-200}; ny=${pos[1]:-40}; nz=${pos[2]:-10}; procs=${pos[3]:-1}

# Inflow k and epsilon as KOBRU's inflow group has them.
read -r kin epsin <<<"$(awk -v u="$vel" -v b="$wid" -v h="$dep" \
    'BEGIN { k = 0.0025 * u * u; if (k < 1e-6) k = 1e-6; printf "%.6g %.6g\n", k, 0.8 * k * sqrt(k / (b * h)) }')"
[ -n "$k0" ] || { k0=$kin; eps0=$epsin; }

# The sections: planes through the centres of the cell columns just upstream
# of L/4, L/2 and 3L/4 (kobru_flume's columns), a hair downstream of the
# centre so that the cut takes those cells.
read -r x1 x2 x3 <<<"$(awk -v l="$len" -v n="$nx" \
    'BEGIN { d = l / n; for (f = 1; f <= 3; ++f) { x = f * l / 4; i = int(x / d - 0.4); printf "%.9g ", (i + 0.5) * d + 1e-6 * d } }')"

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

{ header dictionary blockMeshDict; cat <<H
scale 1;
vertices ( (0 0 0) ($len 0 0) ($len $wid 0) (0 $wid 0) (0 0 $dep) ($len 0 $dep) ($len $wid $dep) (0 $wid $dep) );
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
internalField uniform ($vel 0 0);
boundaryField
{
    inlet  { type fixedValue; value uniform ($vel 0 0); }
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
internalField uniform $k0;
boundaryField
{
    inlet  { type fixedValue; value uniform $kin; }
    outlet { type zeroGradient; }
    bed    { type kqRWallFunction; value uniform $k0; }
    sides  { type kqRWallFunction; value uniform $k0; }
    lid    { type symmetryPlane; }
}
H
} > 0/k

{ header volScalarField epsilon; cat <<H
dimensions [0 2 -3 0 0 0 0];
internalField uniform $eps0;
boundaryField
{
    inlet  { type fixedValue; value uniform $epsin; }
    outlet { type zeroGradient; }
    bed    { type epsilonWallFunction; value uniform $eps0; }
    sides  { type epsilonWallFunction; value uniform $eps0; }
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
    bed    { type nutkRoughWallFunction; Ks uniform $ks; Cs uniform 0.5; value uniform 0; }
    sides  { type nutkRoughWallFunction; Ks uniform $ks; Cs uniform 0.5; value uniform 0; }
    lid    { type symmetryPlane; }
}
H
} > 0/nut

{ header dictionary transportProperties; echo "transportModel Newtonian; nu 1e-06;"; } > constant/transportProperties
{ header dictionary turbulenceProperties; echo "simulationType RAS; RAS { RASModel kEpsilon; turbulence on; printCoeffs off; }"; } > constant/turbulenceProperties

section() {  # name x fields operation
    cat <<H
    $1
    {
        type surfaceFieldValue; libs ("libfieldFunctionObjects.so");
        writeControl writeTime; writeFields false; log true;
        regionType sampledSurface; name $1;
        sampledSurfaceDict { type cuttingPlane; planeType pointAndNormal;
            pointAndNormalDict { point ($2 0 0); normal (1 0 0); } interpolate false; }
        operation $4; fields ($3);
    }
H
}

{ header dictionary controlDict; cat <<H
application simpleFoam;
startFrom startTime; startTime 0; stopAt endTime; endTime $iters; deltaT 1;
writeControl timeStep; writeInterval $iters; purgeWrite 0; writeFormat binary; writeCompression off;
runTimeModifiable false;
functions
{
H
section upstream "$x1" p areaAverage
section middle "$x2" "U k" areaAverage
section middleMax "$x2" U max
section downstream "$x3" p areaAverage
echo "}"
} > system/controlDict

{ header dictionary fvSchemes; cat <<H
ddtSchemes { default steadyState; }
gradSchemes { default Gauss linear; }
divSchemes
{
    default none;
    div(phi,U) bounded Gauss linearUpwind grad(U);
    div(phi,k) bounded Gauss limitedLinear 1;
    div(phi,epsilon) bounded Gauss limitedLinear 1;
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
    consistent no;
    residualControl { p 1e-3; U 1e-3; "(k|epsilon)" 1e-3; }
}
relaxationFactors
{
    fields { p 0.3; }
    equations { U 0.7; k 0.7; epsilon 0.7; }
}
H
} > system/fvSolution

{ header dictionary decomposeParDict; cat <<H
numberOfSubdomains $procs;
method simple;
simpleCoeffs { n ($procs 1 1); delta 0.001; }
H
} > system/decomposeParDict

# Open MPI refuses root unless asked (containers often run as root); the
# ranks are bound one to a core, to the cores given when there are any. With
# fewer cores given than ranks (to count iterations on a busy machine, not to
# time) the ranks share those cores unbound.
bind="--bind-to core"; mpipin=""
if [ -n "$cores" ]; then
    ncores=$(awk -F, '{ n = 0; for (i = 1; i <= NF; ++i) { m = split($i, a, "-"); n += m > 1 ? a[2] - a[1] + 1 : 1 }
                        print n }' <<<"$cores")
    if [ "$ncores" -lt "$procs" ]; then
        bind="--oversubscribe --bind-to none"; mpipin="taskset -c $cores"
    else
        bind="--cpu-set $cores --bind-to core"
    fi
fi

cat > Allmesh <<H
#!/bin/bash
# blockMesh, and decomposePar for $procs processes.
set -e
cd "\$(dirname "\$0")"
export WM_PROJECT_DIR=\${WM_PROJECT_DIR:-/usr/share/openfoam}
blockMesh > log.blockMesh 2>&1
if [ $procs -gt 1 ]; then decomposePar -force > log.decomposePar 2>&1; fi
touch mesh.done
H

cat > Allrun <<H
#!/bin/bash
# simpleFoam on $procs processes from the start fields in 0; the log is
# log.simpleFoam. Results of an earlier run are removed first. KOBRU_RUN_WRAP,
# when set, is put in front of simpleFoam in every rank (the comparison script
# measures the ranks' peak memory that way).
set -e
cd "\$(dirname "\$0")"
export WM_PROJECT_DIR=\${WM_PROJECT_DIR:-/usr/share/openfoam}
[ -e mesh.done ] || ./Allmesh
rm -rf [1-9]* processor*/[1-9]*
tunables=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=4294967296
if [ $procs -gt 1 ]; then
    asRoot=""; [ "\$(id -u)" = 0 ] && asRoot=--allow-run-as-root
    GLIBC_TUNABLES=\$tunables $mpipin mpirun \$asRoot $bind -x GLIBC_TUNABLES -x WM_PROJECT_DIR \\
        -np $procs \${KOBRU_RUN_WRAP:-} simpleFoam -parallel < /dev/null > log.simpleFoam 2>&1
else
    pin=""; [ -z "$cores" ] || pin="taskset -c $cores"
    GLIBC_TUNABLES=\$tunables \$pin \${KOBRU_RUN_WRAP:-} simpleFoam > log.simpleFoam 2>&1
fi
grep -E "SIMPLE solution converged|^ExecutionTime" log.simpleFoam | tail -2
H
chmod +x Allmesh Allrun
echo "OpenFOAM flume case written to $dir ($nx x $ny x $nz cells, $procs processes," \
     "${len} x ${wid} x ${dep} m, ks $ks, U $vel, start k $k0 epsilon $eps0)"
