/*
 * Scrolls a list that keeps cells only for the rows in view and checks which rows have cells, how
 * tall the content is and how often cells are made or filled. Rows plays both provider and data
 * source: the list takes a cell from it, has it filled for a row index, and hands it back once the
 * row leaves the view. The tests move the content by drag, wheel or direct assignment; cells
 * follow when the list next updates.
 */
#include <memory>

#include "ui_fixture.h"
#include "platform/ui/ui_scroll.h"

namespace skymap {
namespace {

using testing::UiFixture;

// A pooled provider like the search list's: heading rows (every tenth) are 50 tall, others 100.
class Rows : public ICellProvider, public ICellDataSource {
public:
    // The template stays detached from the scene and is only copied. Its anchors stretch it across
    // the parent's width and hang it from the top edge. Returned cells are parked under the pool
    // parent.
    explicit Rows(Transform* poolParent) : poolParent_(poolParent) {
        item_ = Scene::CreateDetached("Cell", true);
        item_->rectTransform()->anchorMin = {0, 1};
        item_->rectTransform()->anchorMax = {1, 1};
        item_->rectTransform()->sizeDelta = {0, 100};
    }
    // Takes the most recently returned cell first and copies the template only when the pool is
    // empty, so `made` counts real instantiations and not requests.
    SceneObject* GetObject(int) override {
        if (!pool_.empty()) {
            SceneObject* c = pool_.back();
            pool_.pop_back();
            c->SetActive(true);
            return c;
        }
        ++made;
        return Instantiate(*item_, nullptr);
    }
    void ReturnObject(SceneObject* cell) override {
        cell->SetActive(false);
        cell->transform()->SetParent(poolParent_, false);
        pool_.push_back(cell);
    }
    // The row's height is set here, so the list can only know it after the cell has been filled.
    // Rows 0, 10, 20 and so on become 50 tall.
    void ProvideData(SceneObject* cell, int index) override {
        ++provided;
        cell->name = "row " + std::to_string(index);
        cell->rectTransform()->sizeDelta.y = index % 10 == 0 ? 50.f : 100.f;
    }
    int made = 0, provided = 0;

private:
    std::unique_ptr<SceneObject> item_;
    // Plain pointers to parked cells; the pool owns none of them, only the template above.
    std::vector<SceneObject*> pool_;
    Transform* poolParent_;
};

class UiList : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // A 600×1000 viewport with a content that hangs from its top edge.
        view = Box("VerticalScroll", nullptr, {0, 0}, {600, 1000});
        view->AddComponent<Mask>();
        SceneObject* content = Element("Content", view->transform(), {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}, false);
        scroll = view->AddComponent<ScrollRect>();
        scroll->content = content->rectTransform();
        scroll->horizontal = false;
        // Clamping and no inertia make the position after a drag exact, with no overshoot or glide
        // to wait for.
        scroll->movementType = MovementType::Clamped;
        scroll->inertia = false;
        list = view->AddComponent<RecycledList>();
        // The list gets plain pointers to this object, so the fixture keeps it alive for the whole
        // test.
        rows = std::make_unique<Rows>(view->transform());
        list->prefabSource = rows.get();
        list->dataSource = rows.get();
        list->totalCount = 200;
    }
    // The content moves up as the list scrolls down, so this is the distance from the top, with
    // any fraction cut off.
    int Scrolled() const { return static_cast<int>(scroll->content->anchoredPosition.y); }

    SceneObject* view = nullptr;
    ScrollRect* scroll = nullptr;
    RecycledList* list = nullptr;
    std::unique_ptr<Rows> rows;
};

TEST_F(UiList, KeepsCellsOnlyForRowsInView) {
    list->RefillCells();
    // Rows 0..10 fill 0..1000: 50 + 9×100 + 50 (row 10 is a heading).
    EXPECT_EQ(list->firstVisibleRow(), 0);
    EXPECT_EQ(list->visibleCellCount(), 11);
    EXPECT_EQ(rows->made, 11);
    ASSERT_NE(list->CellAt(3), nullptr);
    EXPECT_EQ(list->CellAt(3)->name, "row 3");
    EXPECT_EQ(list->CellAt(11), nullptr);
    EXPECT_FLOAT_EQ(list->CellAt(3)->rectTransform()->anchoredPosition.y, -(50 + 2 * 100));

    struct Case { float scrollTo; int first, last; };
    const Case cases[] = {
        {275, 3, 13},    // row 3 spans 250..350; row 13 spans 1250..1350
        // Rows never shown count as 100, so of the headings only 0 and 10 are known short: row 51
        // spans 5000..5100; row 60, a heading, is measured 50 when it comes in, which pulls 61 in.
        {5000, 51, 61},
        {0, 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scrollTo);
        // Places the content directly, without any input, so the update has to be called by hand.
        scroll->content->anchoredPosition.y = c.scrollTo;
        list->UpdateCells();
        const int first = list->firstVisibleRow();
        const int last = first + list->visibleCellCount() - 1;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        for (int r = first; r <= last; ++r) EXPECT_NE(list->CellAt(r), nullptr) << r;
    }
    EXPECT_LE(rows->made, 14) << "cells are reused, not made per row";
}

TEST_F(UiList, ContentHeightAndDragScrolling) {
    list->totalCount = 20;  // 2 headings + 18 rows = 1900
    // Both headings, rows 0 and 10, are in view from the start, so their real heights are already
    // in the total.
    list->RefillCells();
    EXPECT_FLOAT_EQ(scroll->content->sizeDelta.y, 1900);

    // Dragging up by 300 px scrolls 300 units (1:1 at 1920×1080); clamped at the end.
    Drag({960, 300}, {960, 600}, 3);
    EXPECT_EQ(Scrolled(), 300);
    // Frame() handles only input and events; the cells catch up with the new scroll position here.
    list->LateUpdate();
    EXPECT_EQ(list->firstVisibleRow(), 3);
    // 300 + 900 would be 1200, but 1900 units of content in a 1000-unit view can scroll only 900.
    Drag({960, 100}, {960, 1000}, 3);
    EXPECT_EQ(Scrolled(), 900) << "the last row stops at the bottom edge";
    list->LateUpdate();
    EXPECT_EQ(list->CellAt(19) != nullptr, true);

    const int provided = rows->provided;
    // Three rows are 250 units tall, less than the view, so the scroll position must return to 0,
    // and each row is filled exactly once.
    list->totalCount = 3;
    list->RefillCells();
    EXPECT_EQ(Scrolled(), 0);
    EXPECT_EQ(list->visibleCellCount(), 3);
    EXPECT_EQ(rows->provided, provided + 3);
}

TEST_F(UiList, WheelScrollsTheListUnderThePointer) {
    list->RefillCells();
    scroll->scrollSensitivity = 40;
    InputFeed::MouseMove({960, 540});
    // Three notches at a sensitivity of 40 scroll 120 units.
    InputFeed::Wheel(-3);  // wheel down: later rows
    Frame();
    EXPECT_EQ(Scrolled(), 120);
    // The list spans x 660..1260, so at 1500 the wheel must not reach it.
    InputFeed::MouseMove({1500, 540});  // off the list
    InputFeed::Wheel(-3);
    Frame();
    EXPECT_EQ(Scrolled(), 120);
    InputFeed::MouseMove({960, 540});
    InputFeed::Wheel(10);
    Frame();
    EXPECT_EQ(Scrolled(), 0) << "clamped at the top";
}

}  // namespace
}  // namespace skymap
