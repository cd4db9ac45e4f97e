// Bed-form height and bed roughness of a bed cell.
#pragma once

// What the reference concentration knows of a bed cell when it sets the bed
// forms: stage sum, sizes, mean diameter, depth, d90, speed ratio, bed shear,
// bottom-cell speed and half height, and the share-weighted concentration.
struct BedFormInputs {
    double ST;
    int nf;
    double dm, h, d90, r, tau, uc, zc, bconc;
};

// Bed-form height and roughness of bed cell b after its reference concentrations.
void bedFormsReference(int b, const BedFormInputs& in);
// Smoothing of the bed roughness after all bed cells (F 460).
void smoothRoughness();
