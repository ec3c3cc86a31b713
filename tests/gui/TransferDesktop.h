#pragma once

#include "SessionFixture.h"
#include "gui/TransferGui.h"
#include "room/UserListModel.h"

#include <QTableView>
#include <memory>

namespace mx::test {

// The desktop pieces of file transfer for one core copy: a user list and the transfer windows.
struct TransferDesktop {
    explicit TransferDesktop(SessionFixture& copy) {
        view.setModel(&copy.session->users());
        gui = std::make_unique<TransferGui>(*copy.session, view, [this](int row) {
            return view.model()->index(row, UserListModel::NickColumn).data().toString();
        });
    }
    QTableView view;
    std::unique_ptr<TransferGui> gui;
};

} // namespace mx::test
