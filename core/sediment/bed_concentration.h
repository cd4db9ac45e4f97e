// The bed (reference) concentration of the suspended sediment.
#pragma once

// Reference concentration Bconc of every wet bed cell of the active blocks
// and every size fraction from the bed shear, the critical shear of the size
// and the bed composition; sets Bd90 and, through the bed forms, Bformheight
// and Broughness. The result is not used.
int concRijn();

// Forgets the once-per-run warnings of concRijn (a new run notes them again).
void resetConcRijnNotes();
