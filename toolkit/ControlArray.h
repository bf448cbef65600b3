#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tk {

// Controls that share one name, addressed by a 0-based index. One handler per
// event serves the whole array and receives the index.
//
// An element that is never shown (a box that only carries a value) may be
// deferred: its control is built the first time the control itself is asked
// for. Until then the array holds its Text, and it counts as hidden, so a
// screen that reads and writes values through Text/SetText never pays for a
// widget nobody sees.
template <class Control> class ControlArray {
  public:
    // The control itself; a deferred one is built now.
    Control &operator()(int index) const {
        Q_ASSERT(index >= 0 && index < Count());
        Item &item = m_items[static_cast<std::size_t>(index)];
        if (!item.control)
            Build(item, index);
        return *item.control;
    }
    int Count() const { return static_cast<int>(m_items.size()); }
    void Add(Control *control) { Set(Count(), control); }
    // Elements may be created out of index order (creation order is stacking order).
    void Set(int index, Control *control) { At(index) = Item{control, {}, {}}; }
    // An element built by `make` when first asked for; it must come hidden.
    void Defer(int index, std::function<Control *()> make) { At(index) = Item{nullptr, std::move(make), {}}; }
    bool Built(int index) const { return m_items[static_cast<std::size_t>(index)].control != nullptr; }

    // The Text and Visible properties of an element, without building a deferred one.
    QString Text(int index) const {
        const Item &item = m_items[static_cast<std::size_t>(index)];
        return item.control ? item.control->Text() : item.text;
    }
    void SetText(int index, const QString &value) {
        Item &item = m_items[static_cast<std::size_t>(index)];
        if (item.control)
            item.control->SetText(value);
        else
            item.text = value;
    }
    bool Visible(int index) const {
        const Item &item = m_items[static_cast<std::size_t>(index)];
        return item.control && item.control->Visible();
    }

    // Connects one event member (GotFocus, Click ...) of every element to a
    // handler taking the index; a deferred element gets it when it is built.
    void On(std::function<void()> Control::*event, std::function<void(std::int16_t)> handler) {
        m_handlers.emplace_back(event, handler);
        for (int i = 0; i < Count(); ++i) {
            if (Built(i))
                Connect(i, event, handler);
        }
    }

    // Walks the controls in index order, building deferred ones as it reaches them.
    class Iterator {
      public:
        Iterator(const ControlArray *array, int index) : m_array(array), m_index(index) {}
        Control *operator*() const { return &(*m_array)(m_index); }
        Iterator &operator++() {
            ++m_index;
            return *this;
        }
        bool operator!=(const Iterator &other) const { return m_index != other.m_index; }

      private:
        const ControlArray *m_array;
        int m_index;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, Count()}; }

  private:
    struct Item {
        Control *control = nullptr;
        std::function<Control *()> make; // of a deferred element not built yet
        QString text;                    // its Text until then
    };

    Item &At(int index) {
        if (index >= Count())
            m_items.resize(static_cast<std::size_t>(index) + 1);
        return m_items[static_cast<std::size_t>(index)];
    }

    void Connect(int index, std::function<void()> Control::*event,
                 const std::function<void(std::int16_t)> &handler) const {
        (*m_items[static_cast<std::size_t>(index)].control).*
            event = [handler, index] { handler(static_cast<std::int16_t>(index)); };
    }

    void Build(Item &item, int index) const {
        Q_ASSERT(item.make);
        item.control = std::exchange(item.make, {})();
        if constexpr (requires(Control & c) { c.SetText(QString()); }) {
            if (!item.text.isEmpty())
                item.control->SetText(std::exchange(item.text, {}));
        }
        for (const auto &[event, handler] : m_handlers)
            Connect(index, event, handler);
    }

    mutable std::vector<Item> m_items;
    std::vector<std::pair<std::function<void()> Control::*, std::function<void(std::int16_t)>>> m_handlers;
};

} // namespace tk
