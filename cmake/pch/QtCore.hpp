// The Standard set and the Qt Core headers the platform layer reads most.
#pragma once
#include "Standard.hpp"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
