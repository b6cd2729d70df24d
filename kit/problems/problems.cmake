# The problems' part of the kit's build, included by kit/CMakeLists.txt: the catalogue's
# sources, the problems' sources that packages carry, and the bridges of their solvers.
set(problems_sources problems/problems.cc problems/families.cc problems/statement.cc problems/statements.cc)

# From the top of the source tree, as kit export names them.
set(problems_exported
  prodpow/prodpow.h prodpow/prodpow.cc meetgrid/meetgrid.h meetgrid/meetgrid.cc agrum/agrum.h agrum/agrum.cc
  kit/problems/prodpow_main.cc kit/problems/meetgrid_main.cc kit/problems/agrum_main.cc
  examples/contest/contestants/bob/prodpow.cc examples/contest/contestants/bob/meetgrid.pas
  examples/contest/contestants/cid/agrum.cpp)

# Each solver as a judge system runs it, and the libraries it calls.
set(problems_bridges problems/prodpow_main.cc problems/meetgrid_main.cc problems/agrum_main.cc)
set(problems_solvers prodpow_core meetgrid_core agrum_core)

# The exported checker and validator name one problem's functions; any one builds them here.
set(problems_bridge_definitions KIT_COMPARE=grader::compare_prodpow KIT_VALIDATE=prep::validate_prodpow)
