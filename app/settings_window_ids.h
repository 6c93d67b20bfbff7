// The controls of the settings window's dialog, shared by its resource script
// and its code.
#pragma once

#define IDD_SETTINGS 100

#define IDC_PROBLEM 1001    // the failure page's heading
#define IDC_REASON 1002     // why the last link opened nothing
#define IDC_ACTIVE 1003     // what link.txt holds
#define IDC_SERVICE 1004    // the services, and "another web mail"
#define IDC_WHOLE_LINK 1005 // let the service read the whole link
#define IDC_ACCOUNT_LABEL 1006
#define IDC_ACCOUNT 1007      // Gmail's account
#define IDC_ACCOUNT_NOTE 1008 // "uses the account your browser is signed in to"
#define IDC_CUSTOM_LABEL 1009
#define IDC_CUSTOM 1010  // another web mail's address template
#define IDC_SAMPLE 1011  // the sample link
#define IDC_ADDRESS 1012 // what the sample link opens
#define IDC_SAVE 1013
#define IDC_TEST 1014     // send a test mail link
#define IDC_RESULT 1015   // what Save or the test did
#define IDC_STATUS 1016   // whether mail links reach us
#define IDC_DEFAULTS 1017 // open Default apps
#define IDC_REPAIR 1018
#define IDC_COPY_LINK 1019
#define IDC_COPY_ADDRESS 1020
#define IDC_TEST_RESULT 1021 // what the test did
#define IDC_CLOSE 1022
#define IDC_CHECK_AT_LOGIN 1023 // tell me if mail links stop reaching us

#define IDD_CHECK 200 // the check at logon's window
#define IDC_CHECK_HEADING 2001
#define IDC_CHECK_REASON 2002
#define IDC_CHECK_RESULT 2003 // what Open Default apps or Repair did
#define IDC_NO_CHECK 2004     // don't check again
