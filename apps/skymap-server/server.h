// The HTTP routes of skymap-server over a Store.
#pragma once

namespace httplib {
class Server;
}

namespace skymap_server {

class Store;

// GET /starmap            the extra-content switch as plain text ("1" shows it)
// GET /star/getStar?uid=U the star document for U (JSON); without a uid: code 1
void AddRoutes(httplib::Server& server, Store& store);

}  // namespace skymap_server
