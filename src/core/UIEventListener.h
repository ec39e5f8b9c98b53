// The per-element event hub: one handler list per pointer and selection event. A dialog either
// adds its handler to a list or replaces the list with its own; handlers run in the order they
// were added, and an event whose list is empty is ignored.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/eventsystem.h"
#include "platform/core/scene.h"

namespace skymap {

template <class Data>
class EventDelegate {
public:
    using Fn = std::function<void(Data&)>;
    void Add(Fn fn) { handlers_.push_back(std::move(fn)); }
    EventDelegate& operator+=(Fn fn) {
        Add(std::move(fn));
        return *this;
    }
    // Replaces every handler with this one (an empty function clears the list).
    EventDelegate& operator=(Fn fn) {
        handlers_.clear();
        if (fn) handlers_.push_back(std::move(fn));
        return *this;
    }
    void Clear() { handlers_.clear(); }
    bool empty() const { return handlers_.empty(); }
    void Invoke(Data& data) const {
        // A handler may change the list; run the ones present when the event arrived.
        const std::vector<Fn> snapshot = handlers_;
        for (const Fn& fn : snapshot) fn(data);
    }

private:
    std::vector<Fn> handlers_;
};

class UIEventListener : public Behaviour,
                        public IPointerEnterHandler,
                        public IPointerExitHandler,
                        public IDragHandler,
                        public IDropHandler,
                        public IPointerDownHandler,
                        public IPointerUpHandler,
                        public IPointerClickHandler,
                        public IScrollHandler,
                        public IInitializePotentialDragHandler,
                        public IBeginDragHandler,
                        public IEndDragHandler,
                        public ISelectHandler,
                        public IDeselectHandler,
                        public IUpdateSelectedHandler,
                        public ISubmitHandler,
                        public ICancelHandler,
                        public IMoveHandler {
public:
    EventDelegate<PointerEventData> _OnPointerEnter, _OnPointerExit, _OnDrag, _OnDrop, _OnPointerDown,
        _OnPointerUp, _OnPointerClick, _OnScroll, _OnInitializePotentialDrag, _OnBeginDrag, _OnEndDrag;
    EventDelegate<BaseEventData> _OnSelect, _OnDeselect, _OnUpdateSelected, _OnSubmit, _OnCancel;
    EventDelegate<AxisEventData> _OnMove;

    // The element's listener, added first when it has none.
    static UIEventListener* Get(SceneObject* go);

    void OnPointerEnter(PointerEventData& e) override { _OnPointerEnter.Invoke(e); }
    void OnPointerExit(PointerEventData& e) override { _OnPointerExit.Invoke(e); }
    void OnDrag(PointerEventData& e) override { _OnDrag.Invoke(e); }
    void OnDrop(PointerEventData& e) override { _OnDrop.Invoke(e); }
    void OnPointerDown(PointerEventData& e) override { _OnPointerDown.Invoke(e); }
    void OnPointerUp(PointerEventData& e) override { _OnPointerUp.Invoke(e); }
    void OnPointerClick(PointerEventData& e) override { _OnPointerClick.Invoke(e); }
    void OnScroll(PointerEventData& e) override { _OnScroll.Invoke(e); }
    void OnInitializePotentialDrag(PointerEventData& e) override { _OnInitializePotentialDrag.Invoke(e); }
    void OnBeginDrag(PointerEventData& e) override { _OnBeginDrag.Invoke(e); }
    void OnEndDrag(PointerEventData& e) override { _OnEndDrag.Invoke(e); }
    void OnSelect(BaseEventData& e) override { _OnSelect.Invoke(e); }
    void OnDeselect(BaseEventData& e) override { _OnDeselect.Invoke(e); }
    void OnUpdateSelected(BaseEventData& e) override { _OnUpdateSelected.Invoke(e); }
    void OnSubmit(BaseEventData& e) override { _OnSubmit.Invoke(e); }
    void OnCancel(BaseEventData& e) override { _OnCancel.Invoke(e); }
    void OnMove(AxisEventData& e) override { _OnMove.Invoke(e); }

    SKYMAP_CLONEABLE(UIEventListener)
};

}  // namespace skymap
