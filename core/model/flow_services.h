// Operations of the flow subsystem that the subsystems below it call: the
// grid build sets the discharge groups up on its new faces, and the grid
// rebuilt under a new surface and the complete-state reader need the face
// fluxes of the current velocities; the surface step clips the pressure
// (F 316 8); the water fraction of the slide block solves with the face
// coefficients of the equation in the context. The flow subsystem installs them when it is linked (every
// program that computes flow); until then the calls do nothing.
#pragma once

struct FlowServices {
    void (*defaultDischargeGroups)() = nullptr;  // the automatic groups (F 314)
    void (*dischargeAreas)() = nullptr;          // the faces of every group
    void (*renewGroups)(bool) = nullptr;         // both, or the saved faces marked
    void (*faceFluxes)(int first, int last) = nullptr;
    void (*clipPressure)() = nullptr;
    void (*faceCoefficients)(int first, int last) = nullptr;
};

void installFlowServices(const FlowServices& services);

// The automatic inflow and outflow groups on the new faces.
void setUpDefaultDischargeGroups();

// The faces of every group on the new grid.
void setUpDischargeAreas();

// The faces of every group on a grid whose geometry was just computed: on a
// grid made anew (gridMadeAnew) the automatic groups of F 314 set up again,
// the others' lists built again from their side points; on a grid read as it
// was saved, the saved lists kept and their faces made flow faces again. The
// geometry (metric) calls it each time it computes.
void renewDischargeFaces(bool gridMadeAnew);

// Mass fluxes of faces first..last from the current cell velocities.
void computeFaceFluxes(int first, int last);

// The pressure limiter of F 316 8.
void clipFlowPressure();

// Neighbour coefficients of faces first..last for the equation in the context.
void computeFaceCoefficients(int first, int last);
