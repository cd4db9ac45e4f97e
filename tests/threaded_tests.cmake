# The tests that start OpenMP threads: a GoogleTest pattern of their names
# (suite.test, with the instantiation and parameter names where there are
# some), and the largest team they start (a death test's child counts). CTest
# gives each such test that many cores (at most all it has), so that it never
# runs more threads than the machine has cores; the test programs fail a test
# that leaves more threads running than declared here. A test that starts
# threads, in a new file too, adds its line.
set(KOBRU_THREADED_TESTS
  # flow
  "AssemblyBodies.*" 4
  "CoefficientTreatments.CheckCapFromSeveralThreadsReportsOnce" 4
  "DischargeAreaTest.ParallelRebuildMatchesTheSerialOne" 12
  "FaceCoefficients.ChunkedFormsEqualTheSerialCall" 4
  "FaceCoefficients.TimeWeightingScalesEveryCellOncePerCall" 4
  "FaceFluxes.ChunkedLaunchesEqualTheSerialCallBitForBit" 6
  "FastFlow.SolutionFloorsOverTheRange" 3
  "FlowCorrection.ChunkedForm*" 3
  "MomentumEquations.SerialAndChunkedAssembliesAgree" 4
  "MomentumEquations.TransientOrderBySerialOrChunkedForm" 4
  "MultiLevelTest.ColumnCorrection" 2
  "PerFaceWallLaws.ChunksOnThreadsMatchTheSerialCall" 4
  "PressureCorrectionEquation.CoefficientsAndSourceInOnePassGiveTheBitsOfBoth" 4
  "PressureCorrectionEquation.ThreadedFaceLoopGivesTheSerialCoefficients" 4
  "PressureOptions.AssemblyOptions" 4
  "PressureOptions.StepReportsTheStatisticsOfItsDefects" 4
  "PressureStep.WithoutSolveOnlyTheAnchoringActs" 4
  "PressureStepSingleCell.CentralCoefficientWithoutNeighbours" 4
  "ShallowWater.ChunkedCellPassGivesTheSerialBits" 3
  "TurbulenceOptions.*" 2
  "TurbulenceStepTest.FloorsHoldAfterTheStep" 4
  "VelocityStep.*" 3
  "WallLaws.ChunksOnThreadsMatchTheSerialCall" 3
  "WaterSolveTest.ParallelAssemblyWarnsOfForcesItLeavesOut" 4
  "Forms/FastFlowFlume.*/Threads2" 2
  "Forms/FlumeEndToEnd.*/Threads2" 2
  "Widths/RefinedBlockFlume.*/PartWidthThreads2" 2
  # grid
  "BedInterpolation.SameLevelsForAnyThreadCountAndWithoutTheIndex" 4
  "Metric.NestedParentsByFullSearch" 3
  # linsolve (the tests of more threads than chunk tables have rows take 40)
  "FractionSolvers.BedLayerSolverChangesOnlyBedCells" 2
  "FractionSolvers.ColumnPathsGiveTheSameBitsOnAnyThreadCount" 7
  "FractionSolvers.MoreThreadsThanThirtyTwoChunks" 40
  "LevelEquation2D.ChunkedLevelOneEndsAtTheSerialSolution" 4
  "LevelSolver.JacobiPairsGiveTheSameResultOnAnyNumberOfThreads" 4
  "LevelSolver.PressureLevelOneRunsInF206Chunks" 4
  "LineSolvers.ThreadedBlockCorrectionGivesTheBitsOfTheSerialOne" 3
  "LineSolvers.ThreadedColumnLineSolveReachesTheSerialSolution" 3
  "LineSolvers.TopCellsTiedInSomeColumnsOnlyKeepTheirTieInEveryForm" 3
  "MultigridCorrection.MomentumCorrectionOnThreadsReachesTheSameSolution" 3
  "ParallelSolvers.DeterministicVariantsGiveTheSameBitsOnAnyThreadCount" 7
  "ParallelSolvers.EveryVariantKeepsPinnedCellsAndSolvesLaplace" 3
  "ParallelSolvers.MoreThreadsThanThirtyTwoChunks" 40
  "ParallelSolvers.NoSweepsOnlyPreparesTheColumnVariants" 2
  "ParallelSolvers.RangeOfOneBlockReadsTheOtherBlockFromCf" 3
  "PointSolvers.LaplaceProblemsConvergeToTheExactLinearField" 4
  "Residuals.RangesOnThreadsNameTheCellOfOneThreadInOrder" 4
  "ResidualsDeathTest.MissingReferenceValueInParallelChunksIsReportedOnce" 4
  # model
  "LogWriter.FatalExitFromAParallelLoopEndsOnceWithTheLogComplete" 4
  "ParallelChunks.CompareAndSwapSumEqualsSerialSum" 4
  # morphology
  "BedStack.InconsistentLayerEndsTheRunWithTheWholeReport" 2
  "BedUpdate.ParallelUpdateEqualsTheSerialOneBitForBit" 4
  "BedUpdate.ALayerFailureInTheParallelUpdateEndsTheProcessOnce" 4
  "Stresses.ThreadedCellPassesEqualTheSerialOnes" 2
  # run (kobru_run's own threads)
  "KobruRunOutcome.OverflowingDiagonalEndsTheSameWayOnAnyThreadCount" 2
  # physics
  "ThreadedForces.*" 4
  "UniformFlowPhysics.WideFlumeCentreHasTheTurbulenceOfUniformFlow" 2
)
