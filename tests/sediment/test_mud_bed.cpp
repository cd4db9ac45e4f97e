// Reference concentration of sand mixed with mud: cohesive, blended and sand
// beds by the clay share, and the note of a negative value.
#include "core/sediment/mud_bed.h"
#include "support/case_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

const double Dfac = std::pow(1.65 * 9.81e12, 0.3333);

// A two-size bed: size 1 the sand size under test, size 2 the second size.
struct Bed {
    double D[3];
    double f[3];
};

MudBedInputs inputs(const Bed& bed, double tau, double D, int option, double ks, double ws, double d50) {
    MudBedInputs in{};
    in.tau = tau;
    in.w = 0.2;
    in.D = D;
    in.option = option;
    in.a1 = 0.015;
    in.a2 = 1.5;
    in.a3 = 0.3;
    in.zc = 0.25;
    in.h = 1.0;
    in.Dfac = Dfac;
    in.ks = ks;
    in.ws = ws;
    in.d50 = d50;
    in.phis = 0.5;
    in.f = bed.f;
    in.Dn = bed.D;
    in.nf = 2;
    return in;
}

}  // namespace

class MudBedConc : public CaseFolderTest {};

TEST_F(MudBedConc, ClayShareSelectsTheLaw) {
    // Erosion threshold of d50 = 0.3 mm at full density: (51796.8 d50 + 0.029 / d50) / 77.5.
    const double tauE = (51796.8 * 0.0003 + 0.029 / 0.0003) / 77.5;
    const Bed clayey{{0, 0.0005, 2e-6}, {0, 0.9, 0.1}};
    EXPECT_EQ(mudBedConc(inputs(clayey, 1.0, 0.0005, 0, 0.01, 0.01, 0.0003)), 0.0);
    EXPECT_NEAR(mudBedConc(inputs(clayey, 3.0, 0.0005, 0, 0.01, 0.01, 0.0003)), (3 / tauE - 1) * 4e-6 / 0.01 / 2650,
                1e-20);

    // p = 0.065: halfway between sand and mud.
    const Bed blended{{0, 0.002, 2e-6}, {0, 0.9349999, 0.0650001}};
    const double sand = 9.5361950178750551e-05, mud = 1.6182447151579748e-07;
    EXPECT_NEAR(mudBedConc(inputs(blended, 3.0, 0.002, 0, 0.01, 0.01, 0.0003)), 0.5 * (sand + mud), 1e-9 * sand);

    // Sand: sizes under 1 mm take 1 mm in the numerator; the reference level
    // with option 1 is max(ks, 0.01 h).
    const Bed sandy{{0, 0.0005, 0.0002}, {0, 1.0, 0.0}};
    EXPECT_NEAR(mudBedConc(inputs(sandy, 3.0, 0.0002, 1, 0.02, 0.01, 0.0005)), 0.097125331769295886, 1e-14);
    // no excess over the hiding-corrected reference shear: 0 and no note
    EXPECT_EQ(mudBedConc(inputs(sandy, 0.1, 0.0005, 1, 0.02, 0.01, 0.0005)), 0.0);
    EXPECT_FALSE(fileExists("test"));
}

TEST_F(MudBedConc, NegativeValueIsNotedAndGivenAsZero) {
    const Bed clayey{{0, 0.0005, 2e-6}, {0, 0.9, 0.1}};
    EXPECT_EQ(mudBedConc(inputs(clayey, 3.0, 0.0005, 0, 0.01, -0.01, 0.0003)), 0.0);
    const std::string line = readFile("test");
    EXPECT_EQ(line.substr(0, 30), "Achtung: konsform < 0: -0.0000");
    EXPECT_NE(line.find(" size 0.000500 Fall 1 \n "), std::string::npos) << line;

    // "test" cannot be opened: the line is dropped, still 0.
    std::filesystem::remove("test");
    std::filesystem::create_directory("test");
    EXPECT_EQ(mudBedConc(inputs(clayey, 3.0, 0.0005, 0, 0.01, -0.01, 0.0003)), 0.0);
}
