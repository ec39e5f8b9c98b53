/*
 * Holds the single link table, built on first call and shared by reference.
 */
#include "view/ViewLinks.h"

namespace skymap {

ViewLinks& GetViewLinks() {
    static ViewLinks links;
    return links;
}

}  // namespace skymap
