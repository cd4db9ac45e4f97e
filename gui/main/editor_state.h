#pragma once
// State the two editors share: the last remembered mouse position (world
// coordinates of the editor's plan) and the discharge group being edited.
extern double MouseX;
extern double MouseY;
extern int CurrentDischargeGroup;  // 1..9
