// Parallel bodies of the flow-equation assembly: the OpenMP regions in which
// the flow steps prepare one equation chunk by chunk over CellFirst..CellLast.
//
// Two stages have bodies:
//   coefficients  eddyViscosity, the neighbour coefficients cleared, then
//                 turbulenceSources + wallLaws (k, epsilon) or
//                 presetCoefficients with F 223 > 0 (U)
//   relaxation    transient term, neighbour sums into Cap, under-relaxation,
//                 CinvAp of U, the chunk residuals summed into
//                 MaxResidual[Equation]
// one body per launch site (the flow steps turbulenceEquation,
// momentumEquations, pressureCorrection and the stages inside WaterSolve).
//
// Chunks: F 206 chunks of the active range with every end moved up to the
// top cell of its column (columnChunkEnds), built at each launch from the
// current range and dealt to the threads in contiguous runs, the first
// (F 206 mod threads) threads taking one chunk more. Columns are never split,
// so the column options of the eddy viscosity, the wall laws and the
// top-cell treatment stay inside one chunk. Steps that need every chunk done
// first run once between barriers: the soil-body viscosity of slide blocks
// (F 236 > 0 with CellLast = NoCells) and the corner diagonal (F 382 > 0) in
// ascending cell order. Every cell then gets the bits of the serial stage;
// only MaxResidual may differ in the last digits (threads add their sums in
// varying order).
//
// Each launcher returns false, touching nothing, when the step is to run its
// serial form (F 206 < 1, or the G 50 integer of the step asks for it), so
// that the flow step can run its own serial loops instead:
//   coefficients: second G 50 integer (U), sixth (turbulenceEquation, k of
//                 WaterSolve), seventh (epsilon of WaterSolve), each at 1
//   relaxation:   third (U) and tenth (k, epsilon) at any value but 0,
//                 eighth (pressure correction) at 1
#pragma once

// Chunks of one launch: ends[0] = CellFirst - 1, chunk k (1..count) is
// ends[k - 1] + 1 .. ends[k]. No more than this many chunks are made (a
// larger F 206 gives the same bits, only fewer chunks).
constexpr int MaxAssemblyChunks = 1024;

struct AssemblyChunks {
    int count;
    int ends[MaxAssemblyChunks + 1];
};

// The chunks of CellFirst..CellLast for the current F 206.
void buildAssemblyChunks(AssemblyChunks& chunks);

// Record of a coefficient body, on the launcher's stack.
struct CoefficientRecord {
    AssemblyChunks chunks;
    bool soilStep;  // the soil-body viscosity runs once between barriers
};

// Record of a relaxation body, on the launcher's stack.
struct RelaxationRecord {
    double relaxation;  // turbulenceEquationChunks: the K 3 value of the equation
    double residual;    // chunk residuals added by compare-and-swap; 0 at the launch
    AssemblyChunks chunks;
    bool cornerStep;    // cornerCellDiagonal runs once between barriers (momentum)
};

// --- coefficient bodies (called by every thread of the region) ---
// Each chunk is a guarded region body (region_fatal.h): whoever opens the
// region calls raiseRegionFatal() after it, as the launchers below do.
void turbulenceCoefficientChunks(const CoefficientRecord& record);         // turbulenceEquation, k or epsilon
void momentumCoefficientChunks(const CoefficientRecord& record);           // momentumEquations, U
void waterSolveMomentumCoefficientChunks(const CoefficientRecord& record); // WaterSolve, U
void waterSolveKCoefficientChunks(const CoefficientRecord& record);        // WaterSolve, k
void waterSolveEpsilonCoefficientChunks(const CoefficientRecord& record);  // WaterSolve, epsilon

// --- relaxation bodies ---
// Pressure correction (4): Cap = the neighbour sum (1 below 1e-30, else at
// least 1e-10); the F 373 raise of the horizontal coefficients
// (waterSolvePressureChunks); the top-cell treatment (pressureCorrection:
// F 36 13..19; WaterSolve: F 181 > 0, and again for a slide block starting
// before CellLast in slide mode); the residual; Cf = 0.
void pressureCorrectionChunks(RelaxationRecord& record);
void waterSolvePressureChunks(RelaxationRecord& record);
// k and epsilon: transient term, neighbour sums, Cap / alpha with
// Csource += (1 - alpha) phi Cap; alpha and phi are the record's factor and
// Cf (turbulenceEquationChunks), KinenRelaxation and Ckinen
// (waterSolveKChunks), EpsilonRelaxation and Cepsilon
// (waterSolveEpsilonChunks, pinned cells with Cap >= 1e20 left alone).
void turbulenceEquationChunks(RelaxationRecord& record);
void waterSolveKChunks(RelaxationRecord& record);
void waterSolveEpsilonChunks(RelaxationRecord& record);
// U, V, W: transient term, CinvAp2 (F 171 1, U), neighbour sums, corner
// diagonal (F 382), Cap x InvRelaxU with Csource += (1 - VelocityRelaxation)
// phi Cap, CinvAp = 1 / Cap for U (checkCap outside [1e-30, 1e20]), the
// F 327 column mean of CinvAp for U, the residual.
void momentumEquationsChunks(RelaxationRecord& record);
void waterSolveMomentumChunks(RelaxationRecord& record);

// --- launchers: one parallel region each; true when the body ran ---
// The coefficient launchers call prepareWallLaws once before the region
// where the body runs the wall laws.
bool launchTurbulenceCoefficientChunks();
bool launchMomentumCoefficientChunks();
bool launchWaterSolveMomentumCoefficientChunks();
bool launchWaterSolveKCoefficientChunks();
bool launchWaterSolveEpsilonCoefficientChunks();
// The same with the floor of the k step in front, in the same region: every
// cell 1..NoCells gets Ckinen = max(Ckinen, kinenFloor), the cells shared
// evenly by the threads, and a barrier before the chunks. False, touching
// nothing (not even k), when the serial form is asked for.
bool launchWaterSolveEpsilonCoefficientChunks(double kinenFloor);
// The relaxation launchers store the summed residual in MaxResidual[Equation].
// A momentum launch with Equation outside 1..3 ends the process (-1).
bool launchPressureCorrectionChunks();
bool launchWaterSolvePressureChunks();
bool launchTurbulenceEquationChunks(double relaxation);
bool launchWaterSolveKChunks();
bool launchWaterSolveEpsilonChunks();
bool launchMomentumEquationsChunks();
bool launchWaterSolveMomentumChunks();
