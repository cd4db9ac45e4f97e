// Drag terms of the velocity equations that are not built yet; each stands in
// as a placeholder with its final signature.
#pragma once

// Extra resistance at shallow flagged inner faces (F 341) of the equation in the context.
void flaggedFaceDrag();
// Drag of the G 22 zones added to Cap of U and V.
void dragZones();
