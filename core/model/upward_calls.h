// The calls that go up the order of the subsystems (core/README.md): a lower
// subsystem calls the function of a higher one through upper::name, and
// core/run installs the functions when the program starts. The lower code
// then includes only this header, and the call keeps its name and meaning.
#pragma once

struct UpwardCalls {
    // The flow drivers: the water-quality constituents (core/sediment).
    void (*solveComponents)() = nullptr;
    void (*waterQualitySources)() = nullptr;
    // The flow loop of F 289 5: groundwater and slide location (core/morphology).
    int (*groundwater)() = nullptr;
    int (*ComputeSlideLocation)() = nullptr;
    // The complete-state reader and the block-grid writer (core/results):
    // the bed layers, the bed angles and the dredging file (core/morphology).
    int (*removeEmptyLayers)(int b) = nullptr;
    void (*readBedangle)() = nullptr;
    void (*dredging)() = nullptr;
    // The concentration solution (core/sediment) books into the bed layers
    // (core/morphology).
    void (*computeBedmove)(int b) = nullptr;
    void (*erodedSolidComposition)(int b, double* out, double x) = nullptr;
    // The result reader (core/results) gives the depth-averaged layer the
    // flow of its columns (core/flow).
    void (*layerFromColumns)() = nullptr;
};

void installUpwardCalls(const UpwardCalls& calls);

// Each forwards to the installed function (declared with its meaning in the
// higher subsystem's header). One that is not installed stops the program
// with a message: a computation must never skip it unseen.
namespace upper {
void solveComponents();
void waterQualitySources();
int groundwater();
int ComputeSlideLocation();
int removeEmptyLayers(int b);
void readBedangle();
void dredging();
void computeBedmove(int b);
void erodedSolidComposition(int b, double* out, double x);
void layerFromColumns();
}  // namespace upper
