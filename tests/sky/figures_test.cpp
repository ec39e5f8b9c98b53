// Constellation figures and nebula pictures built from small tables.
#include "SkyFixture.h"
#include "sky/ConstellationLine.h"
#include "sky/NebulaManager.h"
#include "sky/StarManager.h"

namespace skymap::testing_sky {
namespace {

// Feeds small tables of constellations, line segments and nebula pictures into the data managers,
// then checks the scene objects built from them. Two helpers make constellation and segment rows
// and a third makes nebula rows; the tests install the rows with SetRows and only then call Start,
// because Start builds from whatever rows are present. The constellation tests follow segments
// from their hidden, zero-length state to full length and back. The nebula test checks which
// pictures get a searchable record, how their quads are laid out, and how the outline is hidden.
// Right ascensions in the rows are degrees, while StarManager takes hours, hence the divisions by
// 15.
DataConstellationName Figure(int id, std::string ch, std::string en, float raDeg, float dec) {
    DataConstellationName r;
    r.ID = id;
    r.CH = std::move(ch);
    r.EN = std::move(en);
    r.RA = raDeg;
    r.DEC = dec;
    return r;
}

// Makes one line from (ra, dec) to (ra2, dec2), in degrees. The id is what ties it to a
// constellation row, so several segments may share one.
DataConstellationLine Segment(int id, float ra, float dec, float ra2, float dec2) {
    DataConstellationLine r;
    r.Id = id;
    r.RA = ra;
    r.DEC = dec;
    r.RA_2 = ra2;
    r.DEC_2 = dec2;
    return r;
}

using Figures = SkyTest;

// Checks the state right after Start: segments grouped by id, renderers disabled, and both line
// ends on the segment's start point.
TEST_F(Figures, SegmentsStartHiddenAndCollapsedUnderTheirConstellation) {
    DataConstellationNameManager::Instance().SetRows({
        Figure(1, "猎户座", "Orion", 83.8f, 5.0f),
        Figure(2, "天琴座", "Lyra", 281.0f, 36.0f),
        Figure(3, "", "Nameless", 10, 10),
    });
    // The two segments of id 1 are separated by one of id 9, so grouping has to go by id and
    // cannot rely on neighbouring rows.
    DataConstellationLineManager::Instance().SetRows({
        Segment(1, 88.79f, 7.41f, 81.28f, 6.35f),
        Segment(9, 0, 0, 1, 1),  // matches no constellation: never drawn
        Segment(1, 81.28f, 6.35f, 78.63f, -8.2f),
        Segment(3, 10, 10, 12, 12),
    });
    ConstellationLine& cl = ConstellationLine::singleton();
    cl.Start();
    ASSERT_EQ(cl.Stars.size(), 3u);
    EXPECT_EQ(cl.ConstellationParent, Scene::Current().Find("Stars/ConstellationParent")->transform());

    struct Expect {
        size_t segments;
    };
    // Expected counts follow the order of the constellation rows: Orion gets the two segments of
    // id 1, Lyra has none, and the third gets the one of id 3. A constellation without segments
    // still has an object.
    const Expect expect[] = {{2}, {0}, {1}};
    for (size_t i = 0; i < cl.Stars.size(); ++i) {
        const ConstellationObject& c = *cl.Stars[i];
        SCOPED_TRACE(c.name_en);
        EXPECT_EQ(c.gameObject->name, c.name);
        EXPECT_EQ(c.gameObject->transform()->parent(), cl.ConstellationParent);
        // The row's position goes to GetPos in degrees, without the division by 15 that the star
        // field needs.
        EXPECT_NEAR(Vector3::Distance(c.position->position(), cl.GetPos(c.data->RA, c.data->DEC)), 0.f, 1e-2f);
        EXPECT_NEAR(c.pos.magnitude(), 777.f, 1e-2f);
        ASSERT_EQ(c.line.size(), expect[i].segments);
        for (const ConstellationLineCell& cell : c.line) {
            const LineRenderer* lr = cell.gameObject->GetComponent<LineRenderer>();
            ASSERT_NE(lr, nullptr);
            EXPECT_FALSE(lr->enabled());
            ASSERT_EQ(lr->positionCount(), 2);
            EXPECT_EQ(Vector3::Distance(lr->GetPosition(0), cell.from), 0.f);
            // The second point also sits on the start, so the line has no length until it is
            // drawn; cell.to keeps the real end.
            EXPECT_EQ(Vector3::Distance(lr->GetPosition(1), cell.from), 0.f);
            // forward is the whole vector from start to end, not a unit direction, so adding it
            // once to from must reach to.
            EXPECT_NEAR(Vector3::Distance(cell.from + cell.forward, cell.to), 0.f, 1e-3f);
            EXPECT_EQ(cell.pos.x, cell.from.x);
            EXPECT_EQ(cell.gameObject->transform()->parent(), c.gameObject->transform());
            // Unnamed constellations leave the template's name on their segments.
            EXPECT_EQ(cell.gameObject->name, c.name.empty() ? "Line" : c.name);
        }
    }
    // Betelgeuse's end of the first Orion segment lies where the star field puts Betelgeuse.
    const Vector3 star = StarManager::singleton().GetPosByRaDec(88.79f / 15, 7.41f);
    // 88.79° is about 5.92 h. The two classes compute positions separately, and a figure only
    // joins its stars if they agree.
    EXPECT_NEAR(Vector3::Distance(cl.Stars[0]->line[0].from, star), 0.f, 0.05f);
}

// Runs show and then hide on the same objects, so the second pass proves that a drawn figure
// really collapses again.
TEST_F(Figures, DrawAllShowsEveryFigureAtFullLengthAndBack) {
    DataConstellationNameManager::Instance().SetRows({Figure(1, "猎户座", "Orion", 83.8f, 5.0f)});
    DataConstellationLineManager::Instance().SetRows(
        {Segment(1, 88.79f, 7.41f, 81.28f, 6.35f), Segment(1, 81.28f, 6.35f, 78.63f, -8.2f)});
    ConstellationLine& cl = ConstellationLine::singleton();
    cl.Start();
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        cl.DrawAllFigures(shown);
        for (const ConstellationLineCell& cell : cl.Stars[0]->line) {
            const LineRenderer* lr = cell.gameObject->GetComponent<LineRenderer>();
            EXPECT_EQ(lr->enabled(), shown);
            EXPECT_EQ(Vector3::Distance(lr->GetPosition(0), cell.from), 0.f);
            // Showing moves only the second point out to cell.to; hiding brings it back to
            // cell.from, the same state Start leaves.
            EXPECT_EQ(Vector3::Distance(lr->GetPosition(1), shown ? cell.to : cell.from), 0.f);
        }
    }
}

// Makes a nebula row whose corner i is (ra[i], dec[i]) in degrees. Both lists need at least four
// entries, since they are indexed without a check.
DataNebula Picture(std::string url, std::vector<float> ra, std::vector<float> dec) {
    DataNebula r;
    r.ImageURL = std::move(url);
    r.RD1 = {ra[0], dec[0]};
    r.RD2 = {ra[1], dec[1]};
    r.RD3 = {ra[2], dec[2]};
    r.RD4 = {ra[3], dec[3]};
    return r;
}

using Nebulae = SkyTest;

// Six rows give six renderers but only three records: the two names ending in _2 and the second
// m42.png add no key.
TEST_F(Nebulae, MainImagesBecomeSearchableTilesAreDrawnOnly) {
    DataNebulaManager::Instance().SetRows({
        Picture("m42.png", {83, 84, 84, 83}, {-6, -6, -5, -5}),
        Picture("M31_2.png", {10, 11, 11, 10}, {41, 41, 42, 42}),
        Picture("LMC_2.png", {80, 82, 82, 80}, {-70, -70, -68, -68}),
        Picture("Rosette-Nebula.png", {-11, -9, -9, -11}, {4, 4, 6, 6}),
        Picture("m42.png", {1, 2, 2, 1}, {1, 1, 2, 2}),  // a repeated main image
        Picture("nosuchpicture.png", {20, 21, 21, 20}, {0, 0, 1, 1}),
    });
    NebulaManager& nm = NebulaManager::singleton();
    nm.Start();
    EXPECT_EQ(nm.root, Scene::Current().Find("Stars/Nebula")->transform());
    ASSERT_EQ(nm.renderers.size(), 6u);

    std::vector<std::string> keys;
    for (const auto& e : nm.GetNebulaData()) keys.push_back(e.key);
    // Keys come in row order, without the extension and with the first letter in upper case, so
    // m42.png becomes M42.
    EXPECT_EQ(keys, (std::vector<std::string>{"M42", "Rosette-Nebula", "Nosuchpicture"}));

    const NebulaObject* m42 = nm.nebulas.Find("M42");
    ASSERT_NE(m42, nullptr);
    EXPECT_EQ(m42->name, "M42 星云");
    // The path keeps the file's own spelling, unlike the key, and the texture name below is built
    // with that spelling.
    EXPECT_EQ(m42->path, "m42");
    EXPECT_EQ(m42->trans->gameObject()->name, "M42");
    EXPECT_EQ(m42->trans->parent(), nm.root);
    const Material* picture = nm.renderers[0]->sharedMaterial.get();
    EXPECT_EQ(picture->GetTexture("_Texture"), Resources::LoadTexture("SerchIcon/m42"));
    // Needed beside the comparison above, which would also hold if both textures were null.
    EXPECT_NE(picture->GetTexture("_Texture"), nullptr);
    EXPECT_EQ(picture->renderQueue(), 2995);
    // The mean of 83, 84, 84 and 83 is 83.5°, stored in hours as about 5.567; declination stays in
    // degrees.
    EXPECT_NEAR(m42->ra, 83.5f / 15, 1e-5f);
    EXPECT_NEAR(m42->dec, -5.5f, 1e-5f);

    // Corners go in the order (p1, p4, p3, p2); the record sits at their centre.
    StarManager& sm = StarManager::singleton();
    const Vector3 p1 = sm.GetPosByRaDec(83 / 15.f, -6), p2 = sm.GetPosByRaDec(84 / 15.f, -6),
                  p3 = sm.GetPosByRaDec(84 / 15.f, -5), p4 = sm.GetPosByRaDec(83 / 15.f, -5);
    const Mesh& mesh = *m42->trans->gameObject()->GetComponent<MeshFilter>()->sharedMesh;
    ASSERT_EQ(mesh.vertexCount(), 4);
    const Vector3 order[4] = {p1, p4, p3, p2};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(Vector3::Distance(mesh.vertices()[size_t(i)], order[i]), 0.f, 1e-3f);
    EXPECT_NEAR(Vector3::Distance(m42->pos, (p1 + p2 + p3 + p4) * 0.25f), 0.f, 1e-3f);

    // The outline: a hidden copy over the same corners at half alpha, drawn after the picture.
    ASSERT_NE(m42->cricleMR, nullptr);
    EXPECT_FALSE(m42->cricleMR->gameObject()->activeSelf());
    EXPECT_EQ(m42->cricleMR->transform()->parent(), m42->trans);
    EXPECT_EQ(m42->cricleMR->sharedMaterial->GetFloat("_Alpha"), 0.5f);
    // One above the picture's 2995, so the outline draws later and lies over it.
    EXPECT_EQ(m42->cricleMR->sharedMaterial->renderQueue(), 2996);
    // Switched on by hand first; otherwise the object would already be inactive and the check
    // after ClearSelect would prove nothing.
    m42->cricleMR->gameObject()->SetActive(true);
    nm.ClearSelect(nm.nebulas.Find("M42"));
    EXPECT_FALSE(m42->cricleMR->gameObject()->activeSelf());

    // Right ascensions across 0°: their mean (−10°) is taken into 0..360.
    EXPECT_NEAR(nm.nebulas.Find("Rosette-Nebula")->ra, 350.f / 15, 1e-4f);
    // A tile is drawn but has no record; a picture that is missing draws nothing.
    EXPECT_EQ(nm.nebulas.Find("M31_2"), nullptr);
    EXPECT_EQ(nm.nebulas.Find("LMC_2"), nullptr);
    // Renderers are indexed by row, so 2 is the LMC tile: drawn although it has no record.
    EXPECT_TRUE(nm.renderers[2]->enabled());
    // Row 5 names a picture that cannot be loaded. Its renderer is switched off, yet the record
    // remains and can still be found by key.
    EXPECT_FALSE(nm.renderers[5]->enabled());
    EXPECT_NE(nm.nebulas.Find("Nosuchpicture"), nullptr);
}

}  // namespace
}  // namespace skymap::testing_sky
