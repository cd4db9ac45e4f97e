// Files along the line of the interpolation points.
#pragma once

// True when F 48 or the eleventh F 329 switch asks for a section file
// ("interres14", "ParaView2c.vtk", "ParaView2cc.vtk").
bool sectionFilesAsked();

// Writes the section files the switches ask for (numbered > 0: series names).
void writeSectionFiles(int numbered);
