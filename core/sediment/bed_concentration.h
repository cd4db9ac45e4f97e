// The bed (reference) concentration of the suspended sediment.
#pragma once

// Reference concentration of every bed cell and size fraction from the bed
// shear and the bed fractions. The result is not used.
int concRijn();
