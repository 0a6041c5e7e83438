// The workbench page's files, as built into the program.
#pragma once

#include "workbench/web_server.h"

namespace workbench {

// Adds the page ("" for index.html), app.js and app.css to the server.
void add_page_files(WebServer& web);

}  // namespace workbench
