/*
 * Ends the process on letter X; for other letters it just returns 0.
 */
#include "core/input/run_letters.h"
#include "core/model/log.h"

int runLetter(char letter) {
    switch (letter) {
    case 'X':
        fatalExit(0);
    default:
        return 0;
    }
}
