// Resource ids shared by corvalt.rc and the code.
#pragma once

#define kEmblemIconId 1
