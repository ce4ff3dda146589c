#include "apk/AppList.h"

AppListPathsRecord AppListPaths;
