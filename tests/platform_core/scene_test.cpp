/*
 * Checks the object tree: lookup, parenting, copying templates, deferred destruction, activation,
 * update calls, sibling order and rectangle layout. A probe component appends its lifecycle calls
 * to a shared list, and the tests compare that list after changing the scene or stepping the
 * engine. Many changes act at once, while destruction waits for the end of a frame or a direct
 * call to ProcessDestroys(). The tests work on the one current scene, so the fixture resets the
 * engine before and after.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/task.h"

using namespace skymap;

namespace {

// Filled by the probes. Tests clear it after the setup they do not want to check, so a comparison
// covers just the calls made since then.
std::vector<std::string> g_events;

// Records its lifecycle calls as "<tag>:<call>".
class Probe : public Behaviour {
public:
    // The tag tells several probes apart in the shared list; AddComponent passes its argument on
    // to this constructor.
    explicit Probe(std::string tag = "p") : tag(std::move(tag)) {}
    Probe(const Probe&) = default;
    std::string tag;
    int value = 0;
    Probe* buddy = nullptr;  // a reference that Instantiate points at the copy
    SKYMAP_CLONEABLE(Probe)
    void OnInstantiated(const CloneMap& map) override { buddy = map.Get(buddy); }
    void Awake() override { g_events.push_back(tag + ":Awake"); }
    void Start() override { g_events.push_back(tag + ":Start"); }
    void Update() override { g_events.push_back(tag + ":Update"); }
    void LateUpdate() override { g_events.push_back(tag + ":LateUpdate"); }
    void OnEnable() override { g_events.push_back(tag + ":OnEnable"); }
    void OnDisable() override { g_events.push_back(tag + ":OnDisable"); }
    void OnDestroy() override { g_events.push_back(tag + ":OnDestroy"); }
};

// Has no SKYMAP_CLONEABLE line, so Instantiate is expected to leave it out of copies.
class NotCopied : public Component {};

class SceneTest : public testing::Test {
protected:
    void SetUp() override {
        Engine::Get().Reset();
        Engine::Get().UseFixedStep();
        // Cleared after the reset, so calls made while old probes are torn down are dropped as
        // well.
        g_events.clear();
    }
    void TearDown() override { Engine::Get().Reset(); }
    // Bound when the fixture is constructed, which is before SetUp calls Reset(). The reset must
    // therefore keep the same Scene object in place, or this reference would dangle.
    Scene& scene = Scene::Current();
};

void ExpectNear(Vector3 a, Vector3 b, float tol = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace

TEST_F(SceneTest, FindByPathAndDepthFirst) {
    SceneObject* stars = scene.CreateObject("Stars");
    SceneObject* parent = scene.CreateObject("ConstellationParent", stars->transform());
    SceneObject* hidden = scene.CreateObject("Hidden", parent->transform());
    SceneObject* deep = scene.CreateObject("Leaf", hidden->transform());
    scene.CreateObject("Leaf", stars->transform());  // later in depth-first order
    // Puts the deeper "Leaf" under an inactive object, which separates the lookups that skip
    // inactive objects from those that do not.
    hidden->SetActive(false);

    EXPECT_EQ(scene.Find("Stars/ConstellationParent"), parent);
    EXPECT_EQ(scene.Find("/Stars/ConstellationParent"), parent);
    EXPECT_EQ(scene.Find("Stars/Missing"), nullptr);
    EXPECT_EQ(scene.Find("Stars/ConstellationParent/Hidden"), nullptr);  // inactive objects are not found by path
    // A search from a transform passes through inactive objects, unlike the scene path lookup
    // above.
    EXPECT_EQ(stars->transform()->Find("ConstellationParent/Hidden/Leaf"), deep->transform());
    EXPECT_EQ(scene.FindDepthFirst(nullptr, "Leaf"), deep);  // inactive included, depth before breadth
    EXPECT_EQ(scene.FindDepthFirst(parent->transform(), "Hidden"), hidden);
    // The search covers what lies below the starting point, so an ancestor is not found.
    EXPECT_EQ(scene.FindDepthFirst(hidden->transform(), "ConstellationParent"), nullptr);
}

TEST_F(SceneTest, SetParentKeepsWorldPlacementByDefault) {
    SceneObject* parent = scene.CreateObject("parent");
    // The parent moves, turns and scales at once, so mixing up the order of these in the
    // conversion would show.
    parent->transform()->localPosition = Vector3(10, 0, 0);
    parent->transform()->localRotation = Quaternion::Euler(0, 90, 0);
    parent->transform()->localScale = Vector3(2, 2, 2);
    for (bool stays : {true, false}) {
        SCOPED_TRACE(stays ? "world position stays" : "local placement kept");
        SceneObject* child = scene.CreateObject("child");
        Transform* t = child->transform();
        t->localPosition = Vector3(1, 2, 3);
        t->localRotation = Quaternion::Euler(10, 0, 0);
        // Read before the move, because keeping the world placement means that SetParent rewrites
        // the local values.
        const Vector3 worldBefore = t->position();
        const Vector3 forwardBefore = t->forward();
        t->SetParent(parent->transform(), stays);
        EXPECT_EQ(t->parent(), parent->transform());
        if (stays) {
            ExpectNear(t->position(), worldBefore);
            ExpectNear(t->forward(), forwardBefore);
            // The parent scales by 2, so the child's local scale has to become 0.5 for its world
            // scale to stay 1.
            ExpectNear(t->lossyScale(), Vector3(1, 1, 1));
        } else {
            ExpectNear(t->localPosition, Vector3(1, 2, 3));
            // The local point is doubled to (2, 4, 6), turned by the yaw of 90 to (6, 4, -2) and
            // shifted to (16, 4, -2).
            ExpectNear(t->position(), Vector3(10, 0, 0) + Quaternion::Euler(0, 90, 0) * Vector3(2, 4, 6));
        }
        // Converting to world space and back must return the start, whichever way the child was
        // attached.
        ExpectNear(t->InverseTransformPoint(t->TransformPoint(Vector3(5, 6, 7))), Vector3(5, 6, 7));
    }
    LogCapture cap;
    // Child 0 is the one from the first pass of the loop. Accepting it as parent would close a
    // ring and cut both off from the root.
    parent->transform()->SetParent(parent->transform()->GetChild(0));  // a cycle is refused
    EXPECT_EQ(parent->transform()->parent(), nullptr);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "descendant"));
}

TEST_F(SceneTest, InstantiateCopiesTemplateUnderParent) {
    // A detached object lies outside the running scene, which makes it usable as a template: its
    // components get neither Awake nor OnEnable.
    auto prefab = Scene::CreateDetached("Planet");
    prefab->transform()->localPosition = Vector3(0, 0, 5);
    auto* probe = prefab->AddComponent<Probe>("clone");
    prefab->AddComponent<NotCopied>();
    SceneObject* ring = scene.CreateObject("Ring", prefab->transform());
    ring->SetActive(false);
    auto* ringProbe = ring->AddComponent<Probe>("ring");
    probe->value = 7;
    // Points inside the template, so the copy must not simply keep this pointer.
    probe->buddy = ringProbe;
    EXPECT_TRUE(g_events.empty()) << "a template gets no lifecycle calls";

    SceneObject* holder = scene.CreateObject("Holder");
    holder->transform()->localPosition = Vector3(100, 0, 0);
    SceneObject* copy = scene.Instantiate(*prefab, holder->transform());

    EXPECT_EQ(copy->name, "Planet");
    EXPECT_EQ(copy->transform()->parent(), holder->transform());
    // The local placement is what gets copied, so the world position follows the new parent: 100
    // from the holder plus 5 along z.
    ExpectNear(copy->transform()->localPosition, Vector3(0, 0, 5));
    ExpectNear(copy->transform()->position(), Vector3(100, 0, 5));
    auto* copied = copy->GetComponent<Probe>();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, probe);
    EXPECT_EQ(copied->value, 7);
    EXPECT_EQ(copy->GetComponent<NotCopied>(), nullptr);  // no Clone: left out
    Transform* ringCopy = copy->transform()->Find("Ring");
    ASSERT_NE(ringCopy, nullptr);
    EXPECT_FALSE(ringCopy->gameObject()->activeSelf());
    // The reference now leads to the ring of the copy, not to the ring of the template.
    EXPECT_EQ(copied->buddy, ringCopy->gameObject()->GetComponent<Probe>());
    EXPECT_EQ(copy->GetComponentInChildren<Probe>(true), copied);
    // Passing false skips the inactive ring, passing true counts it too.
    EXPECT_EQ(copy->GetComponentsInChildren<Probe>(false).size(), 1u);
    EXPECT_EQ(copy->GetComponentsInChildren<Probe>(true).size(), 2u);
    // Only the active copy wakes; the inactive ring waits for activation.
    EXPECT_EQ(g_events, (std::vector<std::string>{"clone:Awake", "clone:OnEnable"}));
    // The template must come out unchanged, with its own child and its own reference.
    EXPECT_EQ(prefab->transform()->childCount(), 1);
    EXPECT_EQ(probe->buddy, ringProbe);
}

TEST_F(SceneTest, DestroyTakesEffectAtEndOfFrame) {
    SceneObject* root = scene.CreateObject("root");
    SceneObject* child = scene.CreateObject("child", root->transform());
    child->AddComponent<Probe>("c");
    // Handles turn empty when their object goes away. After the step the raw pointers dangle, so
    // the checks below read the handles instead.
    Handle<SceneObject> hRoot(root), hChild(child);
    Handle<Probe> hProbe(child->GetComponent<Probe>());
    // The token is held separately and can still be asked after the object is gone.
    CancellationToken token = child->GetCancellationTokenOnDestroy();
    // Drops Awake and OnEnable from the setup.
    g_events.clear();

    // Marks the object; the removal itself happens when the frame ends and takes the child along.
    scene.Destroy(root);
    EXPECT_TRUE(hRoot);  // still there inside the frame
    EXPECT_TRUE(root->destroyPending());
    Engine::Get().Step();
    EXPECT_FALSE(hRoot);
    EXPECT_FALSE(hChild);
    EXPECT_EQ(hProbe.get(), nullptr);
    EXPECT_TRUE(token.IsCancellationRequested());
    EXPECT_EQ(scene.rootCount(), 0);
    // Update ran in the frame of the Destroy call, then the teardown.
    EXPECT_EQ(g_events, (std::vector<std::string>{"c:Start", "c:Update", "c:LateUpdate", "c:OnDisable", "c:OnDestroy"}));

    SceneObject* other = scene.CreateObject("other");
    auto* p = other->AddComponent<Probe>("q");
    scene.Destroy(p);
    // Carries out the pending removals directly, without running a frame.
    scene.ProcessDestroys();
    EXPECT_EQ(other->GetComponent<Probe>(), nullptr);
    LogCapture cap;
    // An object cannot do without its transform, so the request is refused with an error and the
    // transform stays.
    scene.Destroy(other->transform());
    scene.ProcessDestroys();
    EXPECT_NE(other->transform(), nullptr);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "transform"));
}

TEST_F(SceneTest, ActivationCascadesEnableAndDisable) {
    SceneObject* a = scene.CreateObject("a");
    SceneObject* b = scene.CreateObject("b", a->transform());
    SceneObject* c = scene.CreateObject("c", b->transform());
    a->AddComponent<Probe>("a");
    b->AddComponent<Probe>("b");
    // Switched off before the probe is added, so the probe starts out on an inactive object.
    c->SetActive(false);
    c->AddComponent<Probe>("c");  // inactive: its Awake waits
    // Compares and then clears, so each list holds just the calls since the previous check.
    auto expectEvents = [&](std::vector<std::string> want) {
        EXPECT_EQ(g_events, want);
        g_events.clear();
    };
    expectEvents({"a:Awake", "a:OnEnable", "b:Awake", "b:OnEnable"});

    // Changes a alone. b keeps its own switch but is no longer active in the hierarchy, so both
    // probes are disabled, parent first. c was not enabled yet and gets no call.
    a->SetActive(false);
    EXPECT_FALSE(b->activeInHierarchy());
    EXPECT_TRUE(b->activeSelf());
    expectEvents({"a:OnDisable", "b:OnDisable"});
    c->SetActive(true);  // parent still inactive: nothing happens yet
    expectEvents({});
    // The probes on a and b have been awake before and get OnEnable alone; c wakes here for the
    // first time.
    a->SetActive(true);
    expectEvents({"a:OnEnable", "b:OnEnable", "c:Awake", "c:OnEnable"});
    // Disables the component, not the object, so c below it stays active.
    b->GetComponent<Probe>()->SetEnabled(false);
    expectEvents({"b:OnDisable"});
    a->SetActive(false);
    a->SetActive(true);
    // b is silent in both directions because its probe was disabled by itself, and switching the
    // parent does not undo that.
    expectEvents({"a:OnDisable", "c:OnDisable", "a:OnEnable", "c:OnEnable"});

    // Moving under an inactive parent disables too.
    SceneObject* off = scene.CreateObject("off");
    off->SetActive(false);
    c->transform()->SetParent(off->transform());
    expectEvents({"c:OnDisable"});
}

TEST_F(SceneTest, BehavioursRunStartOnceThenUpdateEachFrame) {
    SceneObject* o = scene.CreateObject("o");
    auto* p = o->AddComponent<Probe>("p");
    // Start is not among the calls dropped here: it waits for the first frame.
    g_events.clear();
    Engine::Get().Step();
    Engine::Get().Step();
    EXPECT_EQ(g_events, (std::vector<std::string>{"p:Start", "p:Update", "p:LateUpdate", "p:Update", "p:LateUpdate"}));
    g_events.clear();
    // OnDisable comes from this call itself; the following frame adds nothing for a disabled
    // probe.
    p->SetEnabled(false);
    Engine::Get().Step();
    EXPECT_EQ(g_events, (std::vector<std::string>{"p:OnDisable"}));

    // A failing behaviour is logged; the others still update.
    struct Thrower : Behaviour {
        void Update() override { throw std::runtime_error("boom"); }
    };
    // Sits on the same object as the probe, so the test also shows that one failing component does
    // not stop its neighbour.
    o->AddComponent<Thrower>();
    p->SetEnabled(true);
    // Drops the OnEnable of the line above. Start does not come again after re-enabling, as the
    // final list shows.
    g_events.clear();
    LogCapture cap;
    Engine::Get().Step();
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "boom"));
    EXPECT_EQ(g_events, (std::vector<std::string>{"p:Update", "p:LateUpdate"}));
}

TEST_F(SceneTest, SiblingOrder) {
    SceneObject* root = scene.CreateObject("root");
    for (const char* n : {"a", "b", "c", "d"}) scene.CreateObject(n, root->transform());
    // Reads the children by index and joins their names, so an order can be compared as one short
    // string.
    auto order = [&] {
        std::string s;
        for (int i = 0; i < root->transform()->childCount(); ++i) s += root->transform()->GetChild(i)->gameObject()->name;
        return s;
    };
    Transform* a = root->transform()->Find("a");
    a->SetAsLastSibling();
    EXPECT_EQ(order(), "bcda");
    EXPECT_EQ(a->GetSiblingIndex(), 3);
    // The index counts after the object has been taken out: "bcda" without a is "bcd", and
    // inserting at 1 gives "bacd".
    a->SetSiblingIndex(1);
    EXPECT_EQ(order(), "bacd");
    root->transform()->Find("d")->SetAsFirstSibling();
    EXPECT_EQ(order(), "dbac");
    // An index past the end is cut to the last place, where c already is.
    root->transform()->Find("c")->SetSiblingIndex(99);
    EXPECT_EQ(order(), "dbac");
    // Four children have the indices 0 to 3; the next one gives null instead of failing.
    EXPECT_EQ(root->transform()->GetChild(4), nullptr);
}

// The walks each frame read activeChildren(), kept between changes: every way the children or
// their activeSelf change must show in it at the next read.
TEST_F(SceneTest, ActiveChildrenFollowEveryChangeOfTheChildren) {
    SceneObject* root = scene.CreateObject("root");
    SceneObject* other = scene.CreateObject("other");
    for (const char* n : {"a", "b", "c", "d"}) scene.CreateObject(n, root->transform());
    // Looks the object up anew on each call, because the steps below run later and change the
    // children.
    auto child = [&](const char* n) { return root->transform()->Find(n)->gameObject(); };
    auto names = [](const SceneObject* o) {
        std::string s;
        for (const SceneObject* c : o->activeChildren()) s += c->name;
        return s;
    };
    auto prefab = Scene::CreateDetached("f");
    auto hidden = Scene::CreateDetached("h");
    // Copies keep this switch, so instantiating it adds a child that must not show among the
    // active ones.
    hidden->SetActive(false);
    struct Step { const char* what; std::function<void()> change; const char* expected; };
    // The steps build on each other and cannot be reordered: each expected string starts from the
    // state left by the step before. For example, c leaves "bcdaef", which gives "bdaef", and
    // comes back as the last child, which gives "bdaefc".
    const Step steps[] = {
        {"first read", [] {}, "abcd"},
        {"switched off", [&] { child("b")->SetActive(false); }, "acd"},
        {"switched on", [&] { child("b")->SetActive(true); }, "abcd"},
        {"moved last", [&] { child("a")->transform()->SetAsLastSibling(); }, "bcda"},
        {"created", [&] { scene.CreateObject("e", root->transform()); }, "bcdae"},
        {"instantiated", [&] { scene.Instantiate(*prefab, root->transform()); }, "bcdaef"},
        {"instantiated switched off", [&] { scene.Instantiate(*hidden, root->transform()); }, "bcdaef"},
        {"moved away", [&] { child("c")->transform()->SetParent(other->transform()); }, "bdaef"},
        {"moved back", [&] { other->transform()->Find("c")->SetParent(root->transform()); }, "bdaefc"},
        {"destroyed", [&] { scene.Destroy(child("d")); scene.ProcessDestroys(); }, "baefc"},
        {"destroyed at once", [&] { scene.DestroyImmediate(child("e")); }, "bafc"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Reading after each step also fills the kept list again, so the next step has to
        // invalidate it to pass.
        EXPECT_EQ(names(root), step.expected);
    }
    // c went back to root, so the list of the other parent must be empty again.
    EXPECT_EQ(names(other), "");
}

TEST_F(SceneTest, RectTransformLayout) {
    // The last argument asks for an object with a RectTransform, which the layout below needs.
    SceneObject* canvas = scene.CreateObject("Canvas", nullptr, true);
    RectTransform* root = canvas->rectTransform();
    root->sizeDelta = Vector2(1920, 1080);
    root->anchoredPosition = Vector2(960, 540);  // a root sits where the canvas puts it
    // The rectangle is measured from the pivot, so a centred pivot puts its corner at minus half
    // the size.
    EXPECT_EQ(root->rect(), Rect(-960, -540, 1920, 1080));

    // The rect is local and relative to the pivot; the two corners are in world space, where the
    // canvas spans (0, 0) to (1920, 1080).
    struct Case { const char* name; Vector2 aMin, aMax, pivot, pos, size; Rect rect; Vector3 bottomLeft, topRight; };
    // With separate anchors the size is added to the anchored span: 1920 - 20 = 1900 wide and 1080
    // - 40 = 1040 high. With both anchors in one point it is the size itself. The top-right
    // element has its pivot at (1915, 1075), so its lower left corner is 50 and 20 less, at (1865,
    // 1055).
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50},
         Rect(-50, -25, 100, 50), {910, 515, 0}, {1010, 565, 0}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40},
         Rect(-950, -520, 1900, 1040), {10, 20, 0}, {1910, 1060, 0}},
        {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-5, -5}, {50, 20},
         Rect(-50, -20, 50, 20), {1865, 1055, 0}, {1915, 1075, 0}},
        {"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 10}, {0, 30},
         Rect(-960, 0, 1920, 30), {0, 10, 0}, {1920, 40, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* e = scene.CreateObject(c.name, root, true);
        RectTransform* rt = e->rectTransform();
        rt->anchorMin = c.aMin, rt->anchorMax = c.aMax, rt->pivot = c.pivot;
        rt->anchoredPosition = c.pos, rt->sizeDelta = c.size;
        EXPECT_EQ(rt->rect(), c.rect);
        Vector3 corners[4];
        rt->GetWorldCorners(corners);
        // Corner 0 is the bottom left and corner 2 the top right.
        ExpectNear(corners[0], c.bottomLeft);
        ExpectNear(corners[2], c.topRight);
        // Moving in world space moves the anchored position by the same amount.
        rt->SetPosition(rt->position() + Vector3(3, 4, 0));
        EXPECT_EQ(rt->anchoredPosition, c.pos + Vector2(3, 4));
    }
    // Uses the element after the loop has moved it by (3, 4), so its corner is no longer the one
    // in the table.
    RectTransform* nested = scene.CreateObject("nested", scene.Find("Canvas/top-right corner")->transform(), true)->rectTransform();
    nested->StretchToParent();
    Vector3 corners[4];
    nested->GetWorldCorners(corners);
    // The stretched child shares the corner of its parent: 1865 + 3 and 1055 + 4.
    ExpectNear(corners[0], Vector3(1868, 1059, 0));
}
