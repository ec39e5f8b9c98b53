// One row of the search list: a heading or one object, with the key of its picture.
#pragma once

#include <string>

#include "sky/PlanetObject.h"
#include "sky/SkyObjects.h"

namespace skymap {

enum class SerchInfoType : int { Star = 0, Nebula = 1, Planet = 2, Constellation = 3, Title = 4 };

struct SerchData {
    ConstellationObject* constallationObject = nullptr;
    PlanetObject* planetObject = nullptr;
    StarObject* starObject = nullptr;
    NebulaObject* nebulaObject = nullptr;
    SerchInfoType type = SerchInfoType::Title;
    std::string titleName;
    std::string iconName;
    // The other name the search found the object by (an English name, a designation, pinyin),
    // shown beside the object's own; empty when its own name matched.
    std::string matchedAlias;

    static SerchData Title(std::string heading) {
        SerchData d;
        d.titleName = std::move(heading);
        return d;
    }
    static SerchData Of(StarObject* s) {
        SerchData d;
        d.type = SerchInfoType::Star;
        d.starObject = s;
        d.iconName = "star";
        return d;
    }
    static SerchData Of(NebulaObject* n) {
        SerchData d;
        d.type = SerchInfoType::Nebula;
        d.nebulaObject = n;
        d.iconName = n->path;
        return d;
    }
    static SerchData Of(PlanetObject* p) {
        SerchData d;
        d.type = SerchInfoType::Planet;
        d.planetObject = p;
        d.iconName = p->name_ch;
        return d;
    }
    static SerchData Of(ConstellationObject* c) {
        SerchData d;
        d.type = SerchInfoType::Constellation;
        d.constallationObject = c;
        d.iconName = c->name;
        return d;
    }
};

}  // namespace skymap
