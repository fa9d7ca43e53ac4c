/* A minimal C host: creates an instance of the analytics library, prints its
 * version and state, and destroys it. */
#include <stdio.h>

#include "zorsdk.h"

/* Gives the text for a state code. The texts are string literals, so callers must not free them; a
   code without a case, such as ZOR_STATE_REGISTERING, gives "other". */
static const char* stateName(int state) {
    switch (state) {
    case ZOR_STATE_CREATED:
        return "created, not configured";
    case ZOR_STATE_CONFIGURED:
        return "configured";
    case ZOR_STATE_CONFIGURED_NEW:
        return "configured, not registered";
    case ZOR_STATE_RUNNING:
        return "running";
    case ZOR_STATE_FATAL_ERROR:
        return "unusable";
    default:
        return "other";
    }
}

int main(void) {
    char* version = NULL;
    int result;
    void* instance = zorCreateInstance(false);
    if (instance == NULL) {
        fprintf(stderr, "zorCreateInstance failed\n");
        return 1;
    }
    result = zorGetSDKVersion(instance, &version);
    if (result != ZOR_OK) {
        fprintf(stderr, "zorGetSDKVersion answered %d\n", result);
        /* The instance exists by now, so this early exit has to destroy it too. */
        zorDestroyInstance(instance);
        return 1;
    }
    printf("version: %s\n", version);
    /* The text came from the library, so it goes back through zorFree, not free(). */
    zorFree(version);
    /* Here result holds a state, not a success code. */
    result = zorGetState(instance);
    printf("state:   %d (%s)\n", result, stateName(result));
    result = zorDestroyInstance(instance);
    printf("destroyed: %d\n", result);
    return result == ZOR_OK ? 0 : 1;
}
