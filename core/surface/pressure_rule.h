// The pressure rule, the surface method of every F 36 that names no other:
// each grid point of the active blocks moves, in place and in a fixed order,
// towards the level at which the pressure of its surface cells equals the
// reference pressure (variants by F 143, F 480 and a second reference). With
// one reference the targets are anchored so that the corner points of the
// reference column, whose mean is the top of the reference cell, settle at
// the reference level.
#pragma once

void pressureRule();

// The grid point the depth floor of F 132 lifted furthest above the move the
// pressure asked of it in the last update of the rule (i -1: none lifted),
// with the floor's depth and the speed of the point's surface cells it came
// from. A flow far from its settled surface (a flat start on a steep flume)
// runs fast there, and the floor, the depth of Froude number F 132 at that
// speed, may lift the surface by metres.
struct FloorLift {
    int i = -1, j = -1;
    double lift = 0;   // m above the move the pressure asked
    double depth = 0;  // the floor's depth
    double speed = 0;  // m/s
};
FloorLift lastFloorLift();

// How far the surface stands from the levels the current flow asks for by
// the rule in its plain form, unrelaxed: for every wet grid point of the
// active blocks the level GlobZRef + (P - Pref) / (rho g), anchored as the
// rule anchors it, with P the mean pressure of the point's surface cells and
// Pref that of the reference column's top cell now. Reads the flow and the
// grid only.
// The limits of the rule itself can keep a grid point from that level: the
// depth floor of F 132 (the depth at which the Froude number is F 132) and
// the slope band of F 148 (a point whose band is empty keeps its level).
enum class PressureRuleLimit { None, Froude, Slope };
struct PressureLevelGap {
    double gap = -1;  // the largest distance; -1: not known (no reference level
                      // or reference cell yet, or a form of the rule that reads
                      // other pressures: F 143, F 233 6/7, F 416, two references)
    int i = -1, j = -1;  // the grid point of the largest distance
    double asked = 0;    // the level asked for there
    // The limit of the rule that holds that grid point from it (None when
    // neither is set, or neither holds it): the surface settles there, short
    // of the level, and a run on it does not converge.
    PressureRuleLimit heldBy = PressureRuleLimit::None;
};
PressureLevelGap pressureLevelGap();

// The same measure for a run whose surface need not move (the start surface
// of a sediment run, judged after the flow of its first step): anchored at
// the reference column of the surface lines (G 6, F 91) or, without one, at
// the column under the middle face of the first outflow group; held at the
// reference level of the last update or, before any, at the level the
// column stands at (the level the first update holds); over the level
// blocks (G 26) or, without them, every block of the grid as made.
PressureLevelGap startSurfaceGap();
