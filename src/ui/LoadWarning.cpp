#include "LoadWarning.h"

#include "ui_LoadWarning.h"

LoadWarning::LoadWarning(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::LoadWarning>())
{
    ui->setupUi(this);
    // It floats over the table, so it must not let the rows shine through.
    setAutoFillBackground(true);
}

LoadWarning::~LoadWarning() = default;
