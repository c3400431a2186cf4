// What the Qt Test classes share: the real window shown over a fresh
// temporary folder, and the current folder put back after each test.
#pragma once

#include "ZIPNOLVForm.h"

#include <QDir>
#include <QObject>
#include <QTemporaryDir>

#include <memory>

class QtFormTest : public QObject {
protected:
    // For init(): returns whether the temporary folder could be made.
    bool OpenForm()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        if (!dir_->isValid())
            return false;
        savedCurrent_ = QDir::currentPath();
        form_ = std::make_unique<TFormZip>();
        FormZip = form_.get();
        form_->Show();
        return true;
    }

    // For cleanup().
    void CloseForm()
    {
        form_.reset();
        FormZip = nullptr;
        QDir::setCurrent(savedCurrent_);
        dir_.reset();
    }

    std::unique_ptr<TFormZip> form_;
    std::unique_ptr<QTemporaryDir> dir_;

private:
    QString savedCurrent_;
};
