// Dialog templates and control identifiers of vmregistrar's windows; the resource library
// lays the dialogs out with these numbers.
#pragma once

#define IDD_ABOUT 100
#define IDD_MAIN 102
#define IDD_SCAN 130
#define IDD_NEW_JVM 150

#define IDC_MODE_DCOM 204
#define IDC_MODE_NATIVE 205
#define IDC_MODE_INPROC 206
#define IDC_JVM_NAME 208
#define IDC_HOST 210
#define IDC_PORT 211
#define IDC_LIBRARY 212
#define IDC_SCAN 213
#define IDC_CLASS_PATH 214
#define IDC_ABOUT 300
#define IDC_NEW 1011
#define IDC_DELETE 1012
#define IDC_APPLY 1013
#define IDC_MAIN_CLASS_LABEL 1016
#define IDC_OPTIONS_LABEL 1017
#define IDC_MAIN_CLASS 1018
#define IDC_OPTIONS 1019
#define IDC_MODE_GROUP 1021
#define IDC_MORE 1022
#define IDC_LIBRARY_LABEL 1023
#define IDC_CLASS_PATH_LABEL 1024
#define IDC_HOST_LABEL 1025
#define IDC_PORT_LABEL 1026
#define IDC_LAUNCH_LABEL 1032
#define IDC_LAUNCH 1033
#define IDC_MINIMISED 1034
#define IDC_MAXIMISED 1035
#define IDC_NORMAL 1036
#define IDC_HIDDEN 1037
#define IDC_BROWSE 1042
#define IDC_PROGRESS 1043
#define IDC_EXPORT 1044
#define IDC_HELP_BUTTON 1045
#define IDC_JAVA2 1046

// The new JVM's name field (the new-JVM dialog's own numbering).
#define IDC_NEW_NAME 1037

// The about entry of the system menu.
#define IDM_ABOUT 16
