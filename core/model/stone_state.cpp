/*
 * Holds the stone count and read flag, both initially 0.
 */
#include "core/model/stone_state.h"

int NoStones = 0;
int StonesRead = 0;

void resetStoneState() {
    NoStones = 0;
    StonesRead = 0;
}
