// The transient sediment and bed-change run.
#pragma once

// Runs the time steps K 1 (flow, sediment, bed layers, bed change, outputs)
// and the end-of-run reports and files; sets SedimentRunActive to 0 at its
// normal end. Returns early without the end steps after a flow or
// coefficient error (ErrorBreak), a failed slide movement or a halt that
// cannot hold the thread. Case errors end the process with the log message.
// The flow outcome (core/model/flow_outcome.h) tells how the run ended.
// Returns SedimentNoGrid, after logging "Error: no grid in memory, the
// sediment computation is not done", when there is no grid; else 0.
constexpr int SedimentNoGrid = -1;
int morphology_tsc();

// The block record of the depth-averaged layer of F 68 1, 3 and 4 (0 without
// one, and under F 68 0 and 2). Its cells stand over the 3D columns and hold
// the same water again, but no sand: the sand is solved and booked in the 3D
// cells, which lie below the layer's first cell and face.
int sandFreeLayer();

// Test hook: when set, morphology_tsc calls it instead of running
// (nullptr: run).
void setMorphologyTscObserver(void (*observer)());

// Test hook: when set, morphology_tsc calls it with the name of each of its
// stages (the routine called) as that stage returns (nullptr: none).
void setMorphologyTscStageObserver(void (*observer)(const char* stage));
