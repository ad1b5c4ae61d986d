#include "app/AppPaths.h"

AppPaths& appPaths() {
    static AppPaths paths;
    return paths;
}
