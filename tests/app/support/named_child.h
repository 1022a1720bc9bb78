// Finds what a GUI test drives by its object name, as a user finds it by its caption; a missing
// one fails the test instead of crashing it.
#pragma once

#include <gtest/gtest.h>

#include <QObject>

template <class T>
T *NamedChild(const QObject &root, const char *name) {
  auto *child = root.findChild<T *>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}
