#pragma once

// Thrown by value when an image plane or a work buffer cannot be allocated; the entry turns
// it into the host's out-of-memory result.
struct NO_MEMORY_ERROR {};
