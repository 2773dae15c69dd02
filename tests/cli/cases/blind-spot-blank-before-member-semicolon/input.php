<?php
class V {
  var $tight;
  var $loose ;
}
?>
