#pragma once

#include <QEvent>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>

namespace mx {

// An application object that turns an exception reaching the event loop into a call of
// onException instead of ending the program.
template <class Base> class GuardedApplication final : public Base {
public:
    using Base::Base;
    std::function<void(const QString&)> onException;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return Base::notify(receiver, event);
        } catch (const std::exception& e) {
            if (onException)
                onException(QString::fromLocal8Bit(e.what()));
        }
        return false;
    }
};

} // namespace mx
