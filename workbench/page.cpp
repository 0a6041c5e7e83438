#include "workbench/page.h"

extern const unsigned char page_index_html[], page_app_js[], page_app_css[];
extern const unsigned page_index_html_size, page_app_js_size, page_app_css_size;

namespace workbench {

namespace {
std::string bytes(const unsigned char* p, unsigned n) { return std::string(reinterpret_cast<const char*>(p), n); }
}  // namespace

void add_page_files(WebServer& web) {
    web.add_file("", {"text/html; charset=utf-8", bytes(page_index_html, page_index_html_size)});
    web.add_file("app.js", {"text/javascript; charset=utf-8", bytes(page_app_js, page_app_js_size)});
    web.add_file("app.css", {"text/css; charset=utf-8", bytes(page_app_css, page_app_css_size)});
}

}  // namespace workbench
