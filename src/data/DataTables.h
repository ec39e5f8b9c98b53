// The eight catalogue tables: one record type per table (columns in serialised order) and one
// manager per table that owns the rows and answers the column lookups.
// Rows never move once loaded: other parts keep pointers to them for the whole run.
#pragma once

#include "data/DynamicPacket.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace skymap::Game {

// A forward declaration is enough because the reader is only passed on by reference here.
class StringFileReader;

// --- records -----------------------------------------------------------------------------------

struct DataRecord : IDynamicData {
    // Empty until SetDataTips stamps it, so rows given through SetRows keep whatever the caller
    // put there.
    std::string _Folder;  // table file name the row was filed under; never serialised
    void CorrectString(StringFileReader&) {}
};

// As in the other records, the defaults only cover rows built in code; Deserialize overwrites each
// serialised field.
struct DataConfig final : DataRecord {
    std::int32_t SettingID = 0;
    std::string UpdateURL;
    bool IsTavrin = false;
    void Serialize(IDynamicPacket& p) const override;
    void Deserialize(IDynamicPacket& p) override;
};

// RA, DEC and Distance are text here, while RA_2, DEC_2 and Distance2 are floats, so GetDataByRA
// compares strings and GetDataByRA_2 compares numbers.
struct DataConstellation final : DataRecord {
    std::int32_t ConstellationID = 0;
    std::string ConstellationName, FixedName, HDID, HIPID, RA, DEC;
    float RA_2 = 0, DEC_2 = 0;  // hours, degrees
    std::string ApparentMagnitude, AbsoluteMagnitude, Distance;
    float Distance2 = 0;
    std::string Spectrum, Properties;
    std::int32_t Uuid = 0;
    std::string Tips;
    void Serialize(IDynamicPacket& p) const override;
    void Deserialize(IDynamicPacket& p) override;
};

// RA_2 is in degrees here but in hours in DataConstellation. One hour is 15 degrees, so 5.5 hours
// there corresponds to 82.5 degrees here; convert before comparing the two tables.
struct DataConstellationLine final : DataRecord {
    std::int32_t Id = 0;
    float RA = 0, DEC = 0, RA_2 = 0, DEC_2 = 0;  // degrees
    void Serialize(IDynamicPacket& p) const override;
    void Deserialize(IDynamicPacket& p) override;
};

struct DataConstellationName final : DataRecord {
    std::int32_t ID = 0;
    float RA = 0, DEC = 0;  // degrees
    std::string EN, JP, CH, Trans, Trans2, Tips;
    std::int32_t Uuid = 0;
    void Serialize(IDynamicPacket& p) const override;
    void Deserialize(IDynamicPacket& p) override;
};

// Each corner list carries its own count in the packet and is read at whatever length it states,
// so check the size before indexing.
struct DataNebula final : DataRecord {
    std::int32_t Id = 0;
    std::string ImageURL;
    std::vector<float> RD1, RD2, RD3, RD4;  // corner: RA degrees, Dec degrees
    void Serialize(IDynamicPacket& p) const override;
    void Deserialize(IDynamicPacket& p) override;
};

// RA and DEC are floats here, unlike the text columns of the same name in DataConstellation, so
// lookup arguments are not interchangeable between the two managers.
struct DataNewConstellation final : DataRecord {
    std::string FixedName, HDID, HIPID;
    float RA = 0, DEC = 0;  // hours, degrees
    float ApparentMagnitude = 0;
    std::string Spectrum, Alias;
    float Distance = 0, AbsMagn = 0;
    std::string Class1, Class2, Quality, Radius, Age, Temperature;
    float Distance2 = 0;
    std::int32_t Uuid = 0;
    std::string Tips;
    std::int32_t DATAID = 0;
    void Serialize(IDynamicPacket& p) const override;
    void Deserialize(IDynamicPacket& p) override;
};

// ViewMax is serialised before ViewMin. Both are floats, so swapping them in the column list would
// still decode without an error but exchange the values.
struct DataStarLevel final : DataRecord {
    std::int32_t Level = 0;
    std::string Path;
    float ViewMax = 0, ViewMin = 0, Distance = 0;
    bool IsScale = false;
    void Serialize(IDynamicPacket& p) const override;
    void Deserialize(IDynamicPacket& p) override;
};

struct DataSunSystem final : DataRecord {
    std::string Name, Tips;
    void Serialize(IDynamicPacket& p) const override;
    void Deserialize(IDynamicPacket& p) override;
};

// --- managers ----------------------------------------------------------------------------------

// What the bundle loader needs of every manager.
class ITableManager {
public:
    virtual ~ITableManager() = default;
    virtual void Clear() = 0;
    // Replaces the current rows with those in the packet and files nothing; SetDataTips does that
    // afterwards.
    virtual void Deserialize(IDynamicPacket& packet) = 0;
    virtual void Serialize(IDynamicPacket& packet) const = 0;
    virtual void SetDataTips(const std::string& folder) = 0;  // throws on a name already filed
    // An exact, case-sensitive match on the filed name, unlike DataManager::FindTable, which
    // ignores case.
    virtual bool HasFolder(const std::string& folder) const = 0;
    virtual int Count() const = 0;
    virtual void ResetForTests() = 0;  // empty row list and empty dataDic, as at start
};

// Holds one current row list plus the lists filed by name. Both sides share ownership of the same
// list objects, so filing copies no rows, and a filed list stays alive when another becomes
// current. Lookups return pointers into these lists, which stay valid until that list is cleared
// or its last owner lets go.
template <class T>
class TableManager : public ITableManager {
public:
    using Row = T;
    using RowList = std::vector<T>;

    // The reference is tied to the list that is current now; a later Deserialize, SetFolder or
    // SetRows does not redirect it.
    const RowList& DataList() const { return *dataList; }
    const std::map<std::string, std::shared_ptr<RowList>>& DataDic() const { return dataDic; }
    int Count() const override { return static_cast<int>(dataList->size()); }
    bool HasFolder(const std::string& folder) const override { return dataDic.count(folder) != 0; }

    // Empties the list in place, so a filed entry sharing it becomes empty too, and pointers to
    // its rows no longer hold.
    void Clear() override { dataList->clear(); }
    void Deserialize(IDynamicPacket& packet) override {
        // The packet is read in full before the assignment, so a decode error leaves the old list
        // current. A new list is made rather than the old one refilled, which keeps pointers into
        // an earlier filed list valid.
        dataList = std::make_shared<RowList>(packet.ReadList<T>());
    }
    void Serialize(IDynamicPacket& packet) const override { packet.Write(*dataList); }
    void SetDataTips(const std::string& folder) override {
        // emplace does not overwrite, so a duplicate name throws with the filed list intact and
        // before a row is stamped.
        if (!dataDic.emplace(folder, dataList).second)
            throw PacketError("table '" + folder + "' is already loaded");
        // The filed entry is the same list, so the stamp shows through DataDic() as well.
        for (T& row : *dataList) row._Folder = folder;
    }
    void SetFolder(const std::string& floder) {
        auto it = dataDic.find(floder);
        // An unknown name leaves the current list as it was. On a match, a previous list that was
        // never filed is released, along with its rows.
        if (it != dataDic.end()) dataList = it->second;
    }
    void CorrectString(StringFileReader& reader) {
        // The row type picks the function at compile time, since the base version is not virtual.
        // A record without its own CorrectString gets the empty one from DataRecord.
        for (T& row : *dataList) row.CorrectString(reader);
    }
    void ResetForTests() override {
        // Takes a new list instead of clearing the old one, so a list someone else still shares
        // keeps its rows.
        dataList = std::make_shared<RowList>();
        dataDic.clear();
    }
    // Building a table (tools, tests): the rows become the current list.
    void SetRows(RowList rows) { dataList = std::make_shared<RowList>(std::move(rows)); }

protected:
    template <class M>
    const T* FindFirst(M T::*column, const M& value, const RowList* part) const {
        // Both choices are existing lists, so the loop walks the real rows and not a copy, and
        // &row stays usable after the return. The scan is linear and the first duplicate wins:
        // with values 7, 3, 3, asking for 3 gives the second row. Float columns need exact
        // equality.
        for (const T& row : part ? *part : *dataList)
            if (row.*column == value) return &row;
        return nullptr;
    }
    template <class M>
    std::vector<const T*> FindAll(M T::*column, const M& value) const {
        // Covers the current list only, and stays empty when nothing matches.
        std::vector<const T*> hits;
        for (const T& row : *dataList)
            if (row.*column == value) hits.push_back(&row);
        return hits;
    }
    // List columns compare by identity.
    const T* FindFirstSame(std::vector<float> T::*column, const std::vector<float>* value, const RowList* part) const {
        // Compares addresses, so a separate vector with equal numbers does not match; the argument
        // has to point at the column inside one of these rows. Null matches no row.
        for (const T& row : part ? *part : *dataList)
            if (&(row.*column) == value) return &row;
        return nullptr;
    }
    // Each row's column has its own address, so the result holds at most one row.
    std::vector<const T*> FindAllSame(std::vector<float> T::*column, const std::vector<float>* value) const {
        std::vector<const T*> hits;
        for (const T& row : *dataList)
            if (&(row.*column) == value) hits.push_back(&row);
        return hits;
    }

private:
    // Starts as an empty list and is never set to null, which is why the methods dereference it
    // without a test.
    std::shared_ptr<RowList> dataList = std::make_shared<RowList>();
    // Keyed by file name exactly as spelled in the bundle. These entries keep earlier lists alive
    // after dataList moves on.
    std::map<std::string, std::shared_ptr<RowList>> dataDic;
};

// GetDataByX(x, part): first row of part (or of the current list) whose X equals x, or null.
// GetDataListByX(x): every row of the current list whose X equals x, in list order.
#define SKYMAP_DATA_LOOKUP(Col, param)                                                              \
    const Row* GetDataBy##Col(const decltype(Row::Col)& param, const RowList* part = nullptr) const { \
        return FindFirst(&Row::Col, param, part);                                                   \
    }                                                                                               \
    std::vector<const Row*> GetDataListBy##Col(const decltype(Row::Col)& param) const {             \
        return FindAll(&Row::Col, param);                                                           \
    }
// For vector columns: pass the address of a row's own column, such as &row->RD1, to get back to
// that row.
#define SKYMAP_DATA_LOOKUP_LIST(Col, param)                                                         \
    const Row* GetDataBy##Col(const std::vector<float>* param, const RowList* part = nullptr) const { \
        return FindFirstSame(&Row::Col, param, part);                                               \
    }                                                                                               \
    std::vector<const Row*> GetDataListBy##Col(const std::vector<float>* param) const {             \
        return FindAllSame(&Row::Col, param);                                                       \
    }

// The lookup macros paste the column name into the method name and take the argument type from the
// record, so each line must name a real field of the row type.
class DataConfigManager final : public TableManager<DataConfig> {
public:
    static DataConfigManager& Instance();
    SKYMAP_DATA_LOOKUP(SettingID, settingID)
    SKYMAP_DATA_LOOKUP(UpdateURL, updateURL)
    SKYMAP_DATA_LOOKUP(IsTavrin, isTavrin)
};

class DataConstellationManager final : public TableManager<DataConstellation> {
public:
    static DataConstellationManager& Instance();
    SKYMAP_DATA_LOOKUP(ConstellationID, constellationID)
    SKYMAP_DATA_LOOKUP(ConstellationName, constellationName)
    SKYMAP_DATA_LOOKUP(FixedName, fixedName)
    SKYMAP_DATA_LOOKUP(HDID, hDID)
    SKYMAP_DATA_LOOKUP(HIPID, hIPID)
    SKYMAP_DATA_LOOKUP(RA, rA)
    SKYMAP_DATA_LOOKUP(DEC, dEC)
    SKYMAP_DATA_LOOKUP(RA_2, rA_2)
    SKYMAP_DATA_LOOKUP(DEC_2, dEC_2)
    SKYMAP_DATA_LOOKUP(ApparentMagnitude, apparentMagnitude)
    SKYMAP_DATA_LOOKUP(AbsoluteMagnitude, absoluteMagnitude)
    SKYMAP_DATA_LOOKUP(Distance, distance)
    SKYMAP_DATA_LOOKUP(Distance2, distance2)
    SKYMAP_DATA_LOOKUP(Spectrum, spectrum)
    SKYMAP_DATA_LOOKUP(Properties, properties)
    SKYMAP_DATA_LOOKUP(Uuid, uuid)
    SKYMAP_DATA_LOOKUP(Tips, tips)
};

// The coordinate lookups find exact float values only; a nearby position gives null or an empty
// list.
class DataConstellationLineManager final : public TableManager<DataConstellationLine> {
public:
    static DataConstellationLineManager& Instance();
    SKYMAP_DATA_LOOKUP(Id, id)
    SKYMAP_DATA_LOOKUP(RA, rA)
    SKYMAP_DATA_LOOKUP(DEC, dEC)
    SKYMAP_DATA_LOOKUP(RA_2, rA_2)
    SKYMAP_DATA_LOOKUP(DEC_2, dEC_2)
};

class DataConstellationNameManager final : public TableManager<DataConstellationName> {
public:
    static DataConstellationNameManager& Instance();
    SKYMAP_DATA_LOOKUP(ID, iD)
    SKYMAP_DATA_LOOKUP(RA, rA)
    SKYMAP_DATA_LOOKUP(DEC, dEC)
    SKYMAP_DATA_LOOKUP(EN, eN)
    SKYMAP_DATA_LOOKUP(JP, jP)
    SKYMAP_DATA_LOOKUP(CH, cH)
    SKYMAP_DATA_LOOKUP(Trans, trans)
    SKYMAP_DATA_LOOKUP(Trans2, trans2)
    SKYMAP_DATA_LOOKUP(Tips, tips)
    SKYMAP_DATA_LOOKUP(Uuid, uuid)
};

// Id and ImageURL match by value, the four corner lists by identity.
class DataNebulaManager final : public TableManager<DataNebula> {
public:
    static DataNebulaManager& Instance();
    SKYMAP_DATA_LOOKUP(Id, id)
    SKYMAP_DATA_LOOKUP(ImageURL, imageURL)
    SKYMAP_DATA_LOOKUP_LIST(RD1, rD1)
    SKYMAP_DATA_LOOKUP_LIST(RD2, rD2)
    SKYMAP_DATA_LOOKUP_LIST(RD3, rD3)
    SKYMAP_DATA_LOOKUP_LIST(RD4, rD4)
};

class DataNewConstellationManager final : public TableManager<DataNewConstellation> {
public:
    static DataNewConstellationManager& Instance();
    SKYMAP_DATA_LOOKUP(FixedName, fixedName)
    SKYMAP_DATA_LOOKUP(HDID, hDID)
    SKYMAP_DATA_LOOKUP(HIPID, hIPID)
    SKYMAP_DATA_LOOKUP(RA, rA)
    SKYMAP_DATA_LOOKUP(DEC, dEC)
    SKYMAP_DATA_LOOKUP(ApparentMagnitude, apparentMagnitude)
    SKYMAP_DATA_LOOKUP(Spectrum, spectrum)
    SKYMAP_DATA_LOOKUP(Alias, alias)
    SKYMAP_DATA_LOOKUP(Distance, distance)
    SKYMAP_DATA_LOOKUP(AbsMagn, absMagn)
    SKYMAP_DATA_LOOKUP(Class1, class1)
    SKYMAP_DATA_LOOKUP(Class2, class2)
    SKYMAP_DATA_LOOKUP(Quality, quality)
    SKYMAP_DATA_LOOKUP(Radius, radius)
    SKYMAP_DATA_LOOKUP(Age, age)
    SKYMAP_DATA_LOOKUP(Temperature, temperature)
    SKYMAP_DATA_LOOKUP(Distance2, distance2)
    SKYMAP_DATA_LOOKUP(Uuid, uuid)
    SKYMAP_DATA_LOOKUP(Tips, tips)
    SKYMAP_DATA_LOOKUP(DATAID, dATAID)
};

// ViewMax and ViewMin are matched as exact values, not as a range: for a row with 10 and 5, asking
// for 7 finds nothing.
class DataStarLevelManager final : public TableManager<DataStarLevel> {
public:
    static DataStarLevelManager& Instance();
    SKYMAP_DATA_LOOKUP(Level, level)
    SKYMAP_DATA_LOOKUP(Path, path)
    SKYMAP_DATA_LOOKUP(ViewMax, viewMax)
    SKYMAP_DATA_LOOKUP(ViewMin, viewMin)
    SKYMAP_DATA_LOOKUP(Distance, distance)
    SKYMAP_DATA_LOOKUP(IsScale, isScale)
};

// This table has no numeric key. Name must match byte for byte, including case.
class DataSunSystemManager final : public TableManager<DataSunSystem> {
public:
    static DataSunSystemManager& Instance();
    SKYMAP_DATA_LOOKUP(Name, name)
    SKYMAP_DATA_LOOKUP(Tips, tips)
};

#undef SKYMAP_DATA_LOOKUP
#undef SKYMAP_DATA_LOOKUP_LIST

}  // namespace skymap::Game
