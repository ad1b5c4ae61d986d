#include "base/AppPaths.h"

AppPaths& appPaths() {
    static AppPaths paths;
    return paths;
}
