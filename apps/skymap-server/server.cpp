#include "server.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "store.h"

namespace skymap_server {

void AddRoutes(httplib::Server& server, Store& store) {
    server.Get("/starmap", [&store](const httplib::Request&, httplib::Response& res) {
        res.set_content(store.StarmapSwitch(), "text/plain");
    });
    server.Get("/star/getStar", [&store](const httplib::Request& req, httplib::Response& res) {
        if (!req.has_param("uid")) {
            nlohmann::json doc = {{"code", 1}, {"msg", "uid is missing"}};
            res.set_content(doc.dump(), "application/json");
            return;
        }
        res.set_content(store.StarDocument(req.get_param_value("uid")), "application/json; charset=utf-8");
    });
}

}  // namespace skymap_server
