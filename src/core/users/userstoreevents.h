#pragma once

#include <QObject>

// What views of the users follow: the user store's changes, told on the
// thread that made them, after the store holds its new state. One object for
// the process, so that views stay connected when the store is made again.
class UserStoreEvents : public QObject
{
    Q_OBJECT
public:
    static UserStoreEvents *instance();

signals:
    // The stored users changed: an add, a delete, an edit, or a read of the
    // file.
    void usersChanged();
    // The store replaced its users by what the file holds (a read of the file,
    // or a change that found the file changed on disk): a view that keeps Ids
    // or names of its own may now hold some that name another user or none.
    // Told before usersChanged.
    void fileReread();

private:
    UserStoreEvents() = default;
};
