// Bed-form (dune) height and bed roughness of one bed cell, from the mean
// transport stage of its size fractions, d90 and the sediment cover; and the
// smoothing of the roughness along and across the grid after all bed cells.
#pragma once

// What the caller knows of one bed cell at the end of its size loop.
struct BedFormInputs {
    double ST = 0;     // stage sum over the size fractions
    int nf = 1;        // number of size fractions
    double dm = 0;     // mean diameter of the top layer, sum of D_k f_k (m)
    double h = 0;      // water depth (m)
    double d90 = 0;    // d90 of the top layer (m)
    // Reference-concentration rules only:
    double r = 0;      // depth-mean speed over the lowest cell's speed
    double tau = 0;    // bed shear (Pa)
    double uc = 0;     // horizontal speed of the lowest cell (m/s)
    double zc = 0;     // half height of the lowest cell (m)
    double bconc = 0;  // new reference concentration weighted by the shares, sum of Bconc[k][b] f_k
    // The caller's top layer; below 0 the rule's own choice (BlayerTop[b],
    // layer 1 in the two-layer model). The cover is this layer plus layer 0.
    int top = -1;
};

// Bed-form height and roughness by the reference-concentration rules: the
// height by F 476 (0..3), relaxed in time with F 103 2; the roughness by
// F 103 and F 90. Writes Bformheight[b] and, for the tabled options,
// Broughness[b].
void bedFormsReference(int b, const BedFormInputs& in);

// The same by the total-load rules: height min(H_v, cover / 2, 3 h) always,
// roughness by F 90 and F 103 0 or 1.
void bedFormsTotalLoad(int b, const BedFormInputs& in);

// F 460 1 or 2 (and F 90 above 1): smooths Broughness along one-column-wide
// bed blocks and, with 2, across two-dimensional ones.
void smoothRoughness();

// Lets the next run warn again about an F 476 without a bed-form rule.
void resetBedFormNote();

// What the rules did with the transport stage and with the relaxation in time
// (F 103 2), in bed-cell calls since the tally was last set: the sediment run
// tells a user whose F 11 or F 103 2 changed nothing.
struct BedFormTally {
    long stageHeights = 0;     // heights set by a rule that reads the stage (F 476 0, 1; the total-load rule)
    long stageAbove25 = 0;     // of them, stage above 25: no bed forms, whatever the stage
    long stageHeld = 0;        // of them, held by half the cover or three depths, or a dry column
    long relaxations = 0;      // heights relaxed in time (F 103 2)
    long relaxedMoved = 0;     // of them, ended other than the new height
    long relaxedEqual = 0;     // of them, the new height the old one, above 0
    long relaxedBothZero = 0;  // of them, the new height the old one, both 0
};
BedFormTally bedFormTally();
// Sets the tally ({} at the start of a sediment run). The first step's trial of
// the bed roughness counts too: the roughness it leaves may carry the flow.
void setBedFormTally(const BedFormTally& tally);
