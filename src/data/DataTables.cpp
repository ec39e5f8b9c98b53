/*
 * Defines how each catalogue record is laid out in a packet, and the single shared instance of
 * each table manager. A record's Serialize and Deserialize come from one column list, which Writer
 * or Reader walks from left to right, picking the packet call by each column's C++ type. The
 * packet carries no column names or type marks, so both sides must agree on the list exactly.
 */
#include "data/DataTables.h"

namespace skymap::Game {
namespace {

// One column list per record drives both directions, so reads and writes cannot drift apart.
struct Writer {
    IDynamicPacket& p;
    template <class... V>
    void operator()(const V&... v) const { (p.Write(v), ...); }
};

// The column's type alone picks the overload, so changing a field's type in the record also
// changes how many bytes are read for it.
inline void ReadInto(IDynamicPacket& p, bool& v) { v = p.ReadBoolean(); }
inline void ReadInto(IDynamicPacket& p, std::int32_t& v) { v = p.ReadInt32(); }
inline void ReadInto(IDynamicPacket& p, float& v) { v = p.ReadFloat(); }
inline void ReadInto(IDynamicPacket& p, std::string& v) { v = p.ReadString(); }
inline void ReadInto(IDynamicPacket& p, std::vector<float>& v) { v = p.ReadListFloat(); }

struct Reader {
    IDynamicPacket& p;
    template <class... V>
    void operator()(V&... v) const { (ReadInto(p, v), ...); }
};

}  // namespace

// The order of the arguments is the byte order in the packet. DataConfig with SettingID 1,
// UpdateURL "ab" and IsTavrin true takes 4 + 5 + 1 = 10 bytes: the string is a two-byte prefix,
// two characters and a terminator.
#define SKYMAP_RECORD_COLUMNS(Type, ...)                                            \
    void Type::Serialize(IDynamicPacket& p) const { Writer{p}(__VA_ARGS__); }      \
    void Type::Deserialize(IDynamicPacket& p) { Reader{p}(__VA_ARGS__); }

SKYMAP_RECORD_COLUMNS(DataConfig, SettingID, UpdateURL, IsTavrin)
SKYMAP_RECORD_COLUMNS(DataConstellation, ConstellationID, ConstellationName, FixedName, HDID, HIPID, RA, DEC,
                      RA_2, DEC_2, ApparentMagnitude, AbsoluteMagnitude, Distance, Distance2, Spectrum,
                      Properties, Uuid, Tips)
SKYMAP_RECORD_COLUMNS(DataConstellationLine, Id, RA, DEC, RA_2, DEC_2)
SKYMAP_RECORD_COLUMNS(DataConstellationName, ID, RA, DEC, EN, JP, CH, Trans, Trans2, Tips, Uuid)
SKYMAP_RECORD_COLUMNS(DataNebula, Id, ImageURL, RD1, RD2, RD3, RD4)
SKYMAP_RECORD_COLUMNS(DataNewConstellation, FixedName, HDID, HIPID, RA, DEC, ApparentMagnitude, Spectrum, Alias,
                      Distance, AbsMagn, Class1, Class2, Quality, Radius, Age, Temperature, Distance2, Uuid, Tips,
                      DATAID)
SKYMAP_RECORD_COLUMNS(DataStarLevel, Level, Path, ViewMax, ViewMin, Distance, IsScale)
SKYMAP_RECORD_COLUMNS(DataSunSystem, Name, Tips)

#undef SKYMAP_RECORD_COLUMNS

// Function-local statics: created on first use, thread-safe, alive for the whole run.
#define SKYMAP_MANAGER_INSTANCE(Type) \
    Type& Type::Instance() {          \
        static Type instance;         \
        return instance;              \
    }

SKYMAP_MANAGER_INSTANCE(DataConfigManager)
SKYMAP_MANAGER_INSTANCE(DataConstellationManager)
SKYMAP_MANAGER_INSTANCE(DataConstellationLineManager)
SKYMAP_MANAGER_INSTANCE(DataConstellationNameManager)
SKYMAP_MANAGER_INSTANCE(DataNebulaManager)
SKYMAP_MANAGER_INSTANCE(DataNewConstellationManager)
SKYMAP_MANAGER_INSTANCE(DataStarLevelManager)
SKYMAP_MANAGER_INSTANCE(DataSunSystemManager)

#undef SKYMAP_MANAGER_INSTANCE

}  // namespace skymap::Game
