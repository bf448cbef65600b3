#pragma once

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <vector>

namespace tk {

// Controls that share one name, addressed by a 0-based index. One handler per
// event serves the whole array and receives the index.
template <class Control> class ControlArray {
  public:
    Control &operator()(int index) const {
        Q_ASSERT(index >= 0 && index < Count());
        return *m_items[static_cast<std::size_t>(index)];
    }
    int Count() const { return static_cast<int>(m_items.size()); }
    void Add(Control *control) { m_items.push_back(control); }
    // Elements may be created out of index order (creation order is stacking order).
    void Set(int index, Control *control) {
        if (index >= Count())
            m_items.resize(static_cast<std::size_t>(index) + 1, nullptr);
        m_items[static_cast<std::size_t>(index)] = control;
    }

    // Connects one event member (GotFocus, Click ...) of every element to a handler taking the index.
    void On(std::function<void()> Control::*event, std::function<void(std::int16_t)> handler) {
        for (int i = 0; i < Count(); ++i)
            (*m_items[static_cast<std::size_t>(i)]).*
                event = [handler, i] { handler(static_cast<std::int16_t>(i)); };
    }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

  private:
    std::vector<Control *> m_items;
};

} // namespace tk
