# SPDX-License-Identifier: Zlib
# Read by cpack before it makes a package: the DEB generator takes the time
# stamp of its files from the environment; it gets the build's
# SOURCE_DATE_EPOCH, the one the archives and the programs have.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_SOURCE_DATE_EPOCH})
