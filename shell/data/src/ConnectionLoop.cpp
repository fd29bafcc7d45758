/*
 * Repeats opening, version check, login and connection setup until a user is logged in or the run
 * is given up. Each pass starts from a fresh OpenDataBase, so the result of an upgrade or of
 * changed settings is judged by the same comparison as a first attempt. The caller reads
 * connected, loggedIn and quit from the returned state.
 */
#include "shell/ConnectionLoop.h"

namespace {

enum OpenResult { OpenOk = 0, OpenFailed = 2, BaseOlder = 3, BaseNewer = 4 };
enum OldVersionAction { ActClose = 0, ActOtherBase = 1, ActUpgrade = 3 };
enum LoginResult { LoginOk = 0, LoginCancelled = 1, LoginChangeBase = 2 };

} // namespace

ConnectionLoopResult RunConnectionLoop(ConnectionLoopSteps& steps) {
    ConnectionLoopResult st;
    while (!(st.connected && st.loggedIn) && !st.quit) {
        st.connected = false;
        const int opened = steps.OpenDataBase();
        if (opened == OpenOk) {
            st.connected = true;
        } else if (opened == BaseOlder || opened == BaseNewer) {
            // A database that was never versioned is brought to the program's structure without
            // asking; the next pass opens it again and compares once more.
            if (steps.BaseVersion() == 0 && steps.TryUpdBDVerToProgVer())
                continue;
            // Reached for a versioned database, or when the silent upgrade failed. Any answer but
            // closing or a successful upgrade leaves connected false and so leads to the setup
            // step below.
            const int action = steps.AskOldVersionAction(opened == BaseOlder);
            if (action == ActClose) {
                st.quit = true;
            } else if (action == ActUpgrade && opened == BaseOlder) {
                if (steps.TryUpdBDVerToProgVer())
                    continue;
            }
        }
        if (!st.connected)
            steps.RollbackAndClose();
        if (st.connected && !st.quit) {
            switch (steps.ConnectUser(true)) {
            case LoginOk:
                st.loggedIn = true;
                break;
            case LoginCancelled:
                st.quit = true;
                break;
            case LoginChangeBase:
                st.connected = false;
                break;
            default:
                break;
            }
        }
        // Declining the setup ends the loop; otherwise the next pass opens again.
        if (!st.quit && !st.connected && !st.loggedIn) {
            if (!steps.ShowSetupUser())
                st.quit = true;
        }
    }
    return st;
}
