// The answers to the requests about documents and the workspace, one file
// each; the server's table of methods names them. A new request is one row
// there and one answer here.
#pragma once

#include "lsp/protocol.h"
#include "lsp/request.h"

namespace quarvel::lsp {

// textDocument/documentSymbol (answer_outline.cpp): the declarations of a
// document, as a tree or, for clients without one, as a flat list.
TResult AnswerDocumentSymbol(TRequest& request, const Json& params);

// workspace/symbol (answer_search.cpp): the best symbols of the workspace
// for a query.
TResult AnswerWorkspaceSymbol(TRequest& request, const Json& params);

// textDocument/definition (answer_navigation.cpp): the file an include
// statement names, or where the name under the cursor is declared.
TResult AnswerDefinition(TRequest& request, const Json& params);

// textDocument/hover (answer_hover.cpp): the declaration of the name under
// the cursor.
TResult AnswerHover(TRequest& request, const Json& params);

// textDocument/foldingRange (answer_folding.cpp): brace bodies, doc
// comments and runs of `use` and include lines.
TResult AnswerFoldingRange(TRequest& request, const Json& params);

// textDocument/references (answer_references.cpp): the places across the
// workspace that use the declaration the name under the cursor stands for.
TResult AnswerReferences(TRequest& request, const Json& params);

// textDocument/completion (answer_completion.cpp): names in scope, or the
// members of a known class after `->` and `::`, each with its header.
TResult AnswerCompletion(TRequest& request, const Json& params);

// textDocument/signatureHelp (answer_signature.cpp): the header of the
// function or method whose call holds the cursor, its parameters, and the
// one the cursor is at.
TResult AnswerSignatureHelp(TRequest& request, const Json& params);

}  // namespace quarvel::lsp
