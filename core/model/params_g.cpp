/*
 * Storage for the lists and tables of the G data sets, with one function that returns them to
 * their defaults. Clearing a list and zeroing its count go together, and a few tables then get
 * defaults other than 0. The counts of ExportVariables and G40Points live in Params, so the reset
 * clears those arrays without changing their counts.
 */
#include "core/model/case_params.h"

#include <cstring>

double G3Level[MaxG3Levels + 1];
double G3FirstValue = 0;
int G3Flag = 0;
double G45Values[MaxFractions + 1];
G7Record G7List[MaxG7 + 1];
int G7Count = 0;
G10Record G10List[MaxG10 + 1];
int G10Count = 0;
G12Record G12List[MaxG12 + 1];
int G12Count = 0;
G13Record G13List[MaxG13 + 1];
int G13Count = 0;
G14Record G14List[MaxG14 + 1];
int G14Count = 0;
G18Record G18List[MaxG18 + 1];
int G18Count = 0;
G22Record G22List[MaxG22 + 1];
int G22Count = 0;
ExportVariable ExportVariables[MaxExportVariables];
int G26Flag[100];
int G27Partition[MaxG27Partitions];
G28Record G28List[MaxG28];
int G28Count = 0;
double G31Factor[MaxG31 + 1];
ProfilePoint G40Points[MaxProfilePoints];
G41Record G41List[MaxG41];
int G41Count = 0;
G42Record G42List[MaxG42];
int G42Count = 0;
double G51Factor[MaxFractions + 1];

void resetGParams() {
    std::memset(G3Level, 0, sizeof G3Level);
    // Levels 1 to 11 run from 0 to 1 in tenths: k = 4 gives 0.3. Higher entries stay 0.
    for (int k = 1; k <= 11; ++k) G3Level[k] = (k - 1) * 0.1;
    G3FirstValue = 0;
    G3Flag = 0;
    std::memset(G45Values, 0, sizeof G45Values);
    std::memset(G7List, 0, sizeof G7List);
    G7Count = 0;
    std::memset(G10List, 0, sizeof G10List);
    G10Count = 0;
    std::memset(G12List, 0, sizeof G12List);
    G12Count = 0;
    std::memset(G13List, 0, sizeof G13List);
    G13Count = 0;
    std::memset(G14List, 0, sizeof G14List);
    G14Count = 0;
    std::memset(G18List, 0, sizeof G18List);
    G18Count = 0;
    std::memset(G22List, 0, sizeof G22List);
    G22Count = 0;
    std::memset(ExportVariables, 0, sizeof ExportVariables);
    std::memset(G26Flag, 0, sizeof G26Flag);
    std::memset(G27Partition, 0, sizeof G27Partition);
    G27Partition[0] = -1;  // no G 27: the partitions are spread evenly
    std::memset(G28List, 0, sizeof G28List);
    G28Count = 0;
    // Factors start neutral at 1 for indices 1 to 20; entry 0 is not an index and stays 0.
    for (int k = 0; k <= MaxG31; ++k) G31Factor[k] = k >= 1 ? 1.0 : 0.0;
    std::memset(G40Points, 0, sizeof G40Points);
    std::memset(G41List, 0, sizeof G41List);
    G41Count = 0;
    std::memset(G42List, 0, sizeof G42List);
    G42Count = 0;
    for (double& f : G51Factor) f = 1.0;
}
